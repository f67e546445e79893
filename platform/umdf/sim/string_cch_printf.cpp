// Character-counted formatting (strsafe), on top of the counted-string formatting of platform/kmdf.

#include <algorithm>

#include "platform/ntstrsafe.h"
#include "platform/strsafe.h"

namespace {

// A counted string's lengths are 16-bit byte counts.
constexpr size_t kMostCharacters = 32767;

}  // namespace

HRESULT StringCchVPrintfW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszFormat,
                          va_list argList) {
  // Past this check the destination holds at least one character, so it can always take a
  // terminator, even when the format is missing.
  if (pszDest == nullptr || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  *pszDest = 0;
  if (pszFormat == nullptr) return STRSAFE_E_INVALID_PARAMETER;
  UNICODE_STRING destination;
  destination.Buffer = pszDest;
  destination.Length = 0;
  // One character is held back for the terminator and the rest is capped at the counted string's
  // limit: a cchDest of 10 gives room for 9 characters, 18 bytes.
  destination.MaximumLength = static_cast<USHORT>(std::min(cchDest - 1, kMostCharacters) * sizeof(WCHAR));
  const NTSTATUS status = RtlUnicodeStringVPrintf(&destination, pszFormat, argList);
  if (status == STATUS_INVALID_PARAMETER) return STRSAFE_E_INVALID_PARAMETER;
  // Length counts bytes, so halving it gives the index just past the last character written; a cut
  // result is terminated at that same place.
  pszDest[destination.Length / sizeof(WCHAR)] = 0;
  return status == STATUS_BUFFER_OVERFLOW ? STRSAFE_E_INSUFFICIENT_BUFFER : 0;
}

HRESULT StringCchPrintfW(STRSAFE_LPWSTR pszDest, size_t cchDest, STRSAFE_LPCWSTR pszFormat, ...) {
  va_list arguments;
  va_start(arguments, pszFormat);
  const HRESULT result = StringCchVPrintfW(pszDest, cchDest, pszFormat, arguments);
  va_end(arguments);
  return result;
}
