#pragma once

// Base types of the stand-in, with Windows' sizes: LONG, ULONG, DWORD and UINT are 32-bit, handles and
// ULONG_PTR pointer-sized, WCHAR a 16-bit unit. Included through platform/win32.h only.

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UCHAR = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;
using LPVOID = void*;
using LPCVOID = const void*;
using PDWORD = DWORD*;
using LPDWORD = DWORD*;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using PWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PCWSTR = const WCHAR*;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using HLOCAL = void*;
// Kernel32 has a few calls that answer an HRESULT; the COM area adds the codes.
using HRESULT = std::int32_t;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

#define TEXT(quote) u##quote
#define WINAPI
// Byte offset of a member, for layouts shared with code built elsewhere (kernel headers have it too).
#define FIELD_OFFSET(type, field) (static_cast<LONG>(offsetof(type, field)))

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// A locally unique id: adapters, privileges, logon sessions.
struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
using PLUID = LUID*;

struct POINT {
  LONG x;
  LONG y;
};
using POINTL = POINT;

struct SIZE {
  LONG cx;
  LONG cy;
};

// Right and bottom exclusive.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using RECTL = RECT;
using LPRECT = RECT*;

// Monitor handles are not kernel handles: the stand-in derives them from its world's outputs
// (platform/sim/world.h), the same value in every area that hands them out.
struct HMONITOR__;
using HMONITOR = HMONITOR__*;

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WCHAR) == 2);
static_assert(sizeof(LUID) == 8 && alignof(LUID) == 4 && sizeof(RECT) == 16 && sizeof(POINT) == 8);
static_assert(sizeof(HANDLE) == 8 && sizeof(ULONG_PTR) == 8);
