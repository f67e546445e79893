#pragma once

// How an I/O control code is built: device type, function, transfer method and required access. Shared by
// the client side (platform/win32.h) and the driver side (platform/ntddk.h), as winioctl.h and the kernel
// headers share them on Windows.

#include "platform/win32/types.h"

using DEVICE_TYPE = ULONG;

inline constexpr DEVICE_TYPE FILE_DEVICE_UNKNOWN = 0x00000022;
inline constexpr DEVICE_TYPE FILE_DEVICE_BUS_EXTENDER = 0x0000002A;

inline constexpr ULONG METHOD_BUFFERED = 0;
inline constexpr ULONG METHOD_IN_DIRECT = 1;
inline constexpr ULONG METHOD_OUT_DIRECT = 2;
inline constexpr ULONG METHOD_NEITHER = 3;

inline constexpr ULONG FILE_ANY_ACCESS = 0;
inline constexpr ULONG FILE_READ_ACCESS = 0x0001;
inline constexpr ULONG FILE_WRITE_ACCESS = 0x0002;

#define CTL_CODE(DeviceType, Function, Method, Access) \
  (((DeviceType) << 16) | ((Access) << 14) | ((Function) << 2) | (Method))
#define DEVICE_TYPE_FROM_CTL_CODE(ctrlCode) ((static_cast<DWORD>(ctrlCode) & 0xffff0000) >> 16)
#define METHOD_FROM_CTL_CODE(ctrlCode) (static_cast<DWORD>(ctrlCode) & 3)
