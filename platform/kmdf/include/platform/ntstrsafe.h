#pragma once

// The kernel's safe string functions, as far as our drivers use them: formatting into a counted string.
// With the WDK this is its own header; elsewhere it declares the stand-in of platform/kmdf.

#if defined(_WIN32)
#include <ntstrsafe.h>
#else
#include <cstdarg>

#include "platform/ntddk.h"

using NTSTRSAFE_PCWSTR = PCWSTR;

// printf-style formatting of UTF-16 text: %s and %ws take UTF-16 strings, %c a UTF-16 unit, and the
// integer conversions (d, i, u, x, X, with flags, width, precision and the h, l, ll and I64 sizes) take
// what printf's would. The result is not terminated; Length counts its bytes. A result longer than
// MaximumLength is cut there and gives STATUS_BUFFER_OVERFLOW; a destination whose lengths are odd or
// whose Length exceeds MaximumLength gives STATUS_INVALID_PARAMETER.
NTSTATUS RtlUnicodeStringPrintf(PUNICODE_STRING DestinationString, NTSTRSAFE_PCWSTR pszFormat, ...);
// The same with the arguments as a va_list.
NTSTATUS RtlUnicodeStringVPrintf(PUNICODE_STRING DestinationString, NTSTRSAFE_PCWSTR pszFormat,
                                 va_list argList);

#endif
