#pragma once

// The device installation functions, as far as our programs use them: the device interfaces of a class
// that are present, and the paths CreateFileW opens them by.
// On Windows this is the SDK's setupapi.h; elsewhere it declares the stand-in in platform/setupapi/sim,
// which lists the interfaces that devices of the framework stand-in registered in this process.

#if defined(_WIN32)
#include <windows.h>
// setupapi.h needs windows.h first.
#include <setupapi.h>
#else
#include <cstddef>

#include "platform/com.h"
#include "platform/win32.h"

using HDEVINFO = void*;

inline constexpr DWORD DIGCF_DEFAULT = 0x00000001;
inline constexpr DWORD DIGCF_PRESENT = 0x00000002;
inline constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
inline constexpr DWORD DIGCF_PROFILE = 0x00000008;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

inline constexpr DWORD SPINT_ACTIVE = 0x00000001;
inline constexpr DWORD SPINT_DEFAULT = 0x00000002;
inline constexpr DWORD SPINT_REMOVED = 0x00000004;

inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;
static_assert(sizeof(SP_DEVINFO_DATA) == 32);

struct SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32 && offsetof(SP_DEVICE_INTERFACE_DATA, Flags) == 20);

// cbSize is the size of the structure itself (8); the path runs on past it, as long as the caller's
// buffer is.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  DWORD cbSize;
  WCHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8 &&
              offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) == 4);

// With DIGCF_DEVICEINTERFACE, the set of the class's device interfaces (DIGCF_PRESENT or not: the stand-in
// knows only present devices); an Enumerator keeps those of devices under it ("ROOT", "USB", ...). Without
// it, the set of a setup class's devices, which the stand-in has none of. INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER when no class is given and DIGCF_ALLCLASSES is not set.
HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags);
// The interface at MemberIndex; ERROR_NO_MORE_ITEMS past the last, ERROR_INVALID_USER_BUFFER when
// DeviceInterfaceData->cbSize is not sizeof(SP_DEVICE_INTERFACE_DATA).
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
// The interface's path. Asked without a buffer (null, size 0), or with one too small, it fails with
// ERROR_INSUFFICIENT_BUFFER and sets RequiredSize; a detail whose cbSize is not
// sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) is ERROR_INVALID_USER_BUFFER.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

#endif
