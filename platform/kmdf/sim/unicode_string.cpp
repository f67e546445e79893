// Counted strings of the kernel's run-time library.

#include <algorithm>

#include "unicode_text.h"

namespace winsim::kmdf::detail {

std::u16string text_of(const UNICODE_STRING& string) {
  if (string.Buffer == nullptr) return {};
  return std::u16string(string.Buffer, string.Length / sizeof(WCHAR));
}

std::u16string ascii_to_utf16(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

WCHAR upcase(WCHAR unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<WCHAR>(unit - u'a' + u'A') : unit;
}

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
  return std::ranges::equal(a, b, [](WCHAR x, WCHAR y) { return upcase(x) == upcase(y); });
}

}  // namespace winsim::kmdf::detail

VOID RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
  const size_t length = SourceString != nullptr ? std::char_traits<char16_t>::length(SourceString) : 0;
  // Lengths are 16-bit byte counts, so the kernel keeps at most 32766 characters of a longer text.
  const size_t kept = std::min<size_t>(length, 0x7FFE);
  DestinationString->Buffer = const_cast<PWCH>(SourceString);
  DestinationString->Length = static_cast<USHORT>(kept * sizeof(WCHAR));
  DestinationString->MaximumLength =
      SourceString != nullptr ? static_cast<USHORT>((kept + 1) * sizeof(WCHAR)) : 0;
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive) {
  const auto a = winsim::kmdf::detail::text_of(*String1);
  const auto b = winsim::kmdf::detail::text_of(*String2);
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    WCHAR x = a[i];
    WCHAR y = b[i];
    if (CaseInSensitive) {
      x = winsim::kmdf::detail::upcase(x);
      y = winsim::kmdf::detail::upcase(y);
    }
    if (x != y) return static_cast<LONG>(x) - static_cast<LONG>(y);
  }
  return static_cast<LONG>(a.size()) - static_cast<LONG>(b.size());
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive) {
  return String1->Length == String2->Length &&
         RtlCompareUnicodeString(String1, String2, CaseInSensitive) == 0;
}

VOID RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString) {
  if (SourceString == nullptr) {
    DestinationString->Length = 0;
    return;
  }
  const USHORT count = std::min(SourceString->Length, DestinationString->MaximumLength);
  RtlMoveMemory(DestinationString->Buffer, SourceString->Buffer, count);
  DestinationString->Length = count;
  // The copy is terminated when there is room for it.
  if (count + sizeof(WCHAR) <= DestinationString->MaximumLength) {
    DestinationString->Buffer[count / sizeof(WCHAR)] = u'\0';
  }
}

SIZE_T RtlCompareMemory(const VOID* Source1, const VOID* Source2, SIZE_T Length) {
  const auto* a = static_cast<const unsigned char*>(Source1);
  const auto* b = static_cast<const unsigned char*>(Source2);
  SIZE_T same = 0;
  while (same < Length && a[same] == b[same]) ++same;
  return same;
}
