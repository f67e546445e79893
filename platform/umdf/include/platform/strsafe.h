#pragma once

// User mode's safe string functions, as far as our drivers use them: formatting into a character-counted
// buffer. With the SDK this is its own header; elsewhere it declares the stand-in of platform/umdf.

#if defined(_WIN32)
#include <strsafe.h>
#else
#include <cstdarg>

#include "platform/win32.h"

using STRSAFE_LPWSTR = WCHAR*;
using STRSAFE_LPCWSTR = const WCHAR*;

inline constexpr size_t STRSAFE_MAX_CCH = 2147483647;
inline constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);
inline constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057);

// The conversions of RtlUnicodeStringPrintf (platform/ntstrsafe.h: %s, %ls and %ws take UTF-16 strings,
// the integer conversions take what printf's would, with Windows' 32-bit long). The result is always
// terminated: text longer than cchDest - 1 characters is cut there and gives
// STRSAFE_E_INSUFFICIENT_BUFFER; S_OK (0) when it fit. A cchDest of 0 or above STRSAFE_MAX_CCH, or a
// format the stand-in cannot read, is STRSAFE_E_INVALID_PARAMETER (an empty result where there is room).
// The stand-in formats at most 32767 characters.
HRESULT StringCchPrintfW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszFormat, ...);
HRESULT StringCchVPrintfW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszFormat, va_list argList);

#endif
