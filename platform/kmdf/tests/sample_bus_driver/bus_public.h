#pragma once

// What other code knows of the sample bus: its interface classes, the children's driver-defined
// interface and their I/O controls.

#include <platform/com.h>
#include <platform/win32.h>

// {3A8E51C2-7D04-4B6F-A1E9-5C20D7F43B18}
inline constexpr GUID GUID_DEVINTERFACE_SAMPLE_BUS = {
    0x3A8E51C2, 0x7D04, 0x4B6F, {0xA1, 0xE9, 0x5C, 0x20, 0xD7, 0xF4, 0x3B, 0x18}};
// {9B6C0E27-41F3-4A5D-8E12-B7D64C0A9F53}
inline constexpr GUID GUID_DEVINTERFACE_SAMPLE_CHILD = {
    0x9B6C0E27, 0x41F3, 0x4A5D, {0x8E, 0x12, 0xB7, 0xD6, 0x4C, 0x0A, 0x9F, 0x53}};
// {E0F4A963-2B7C-4D18-9C35-6A1E8D20B7F4}
inline constexpr GUID GUID_SAMPLE_CHILD_SERIAL_INTERFACE = {
    0xE0F4A963, 0x2B7C, 0x4D18, {0x9C, 0x35, 0x6A, 0x1E, 0x8D, 0x20, 0xB7, 0xF4}};

// Parked in the child's manual queue; it ends only when the child goes.
inline constexpr DWORD IOCTL_SAMPLE_CHILD_PARK =
    CTL_CODE(FILE_DEVICE_BUS_EXTENDER, 0x810, METHOD_BUFFERED, FILE_ANY_ACCESS);
