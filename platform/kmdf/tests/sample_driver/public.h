#pragma once

// What user mode knows of the sample driver: its interface class, its link and its I/O controls.

#include <platform/com.h>
#include <platform/win32.h>

// {6F3C2B1A-58D4-4E0B-9A61-2C7D9E4B1F30}
inline constexpr GUID GUID_DEVINTERFACE_SAMPLE = {
    0x6F3C2B1A, 0x58D4, 0x4E0B, {0x9A, 0x61, 0x2C, 0x7D, 0x9E, 0x4B, 0x1F, 0x30}};

inline constexpr const WCHAR* SAMPLE_USER_LINK = TEXT("\\\\.\\QuorvSample");

// Copies the input (4 bytes at least) to an output at least as long; returns the input's length.
inline constexpr DWORD IOCTL_SAMPLE_ECHO =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS);
inline constexpr DWORD IOCTL_SAMPLE_ECHO_OUT_DIRECT =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x801, METHOD_OUT_DIRECT, FILE_ANY_ACCESS);
inline constexpr DWORD IOCTL_SAMPLE_ECHO_NEITHER =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x802, METHOD_NEITHER, FILE_ANY_ACCESS);
// Reverses 4 input bytes into the output through the request's memory objects.
inline constexpr DWORD IOCTL_SAMPLE_REVERSE =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x803, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Held by the driver, cancelable, until the test releases it.
inline constexpr DWORD IOCTL_SAMPLE_HOLD =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x804, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Parked in the driver's manual queue until an UNPARK takes it out.
inline constexpr DWORD IOCTL_SAMPLE_PARK =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x805, METHOD_BUFFERED, FILE_ANY_ACCESS);
inline constexpr DWORD IOCTL_SAMPLE_UNPARK =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x806, METHOD_BUFFERED, FILE_ANY_ACCESS);
// The 4-byte serial the driver gave the handle's file when it was opened.
inline constexpr DWORD IOCTL_SAMPLE_FILE_SERIAL =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x807, METHOD_BUFFERED, FILE_ANY_ACCESS);
