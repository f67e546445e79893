// Formatting into counted strings (ntstrsafe). Integer conversions are handed to the C library one at a
// time; strings and characters are UTF-16 and copied here.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "irql.h"
#include "platform/ntstrsafe.h"

namespace {

struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  bool narrow = false;  // h: a char string or character
  bool wide = false;    // w or l: a UTF-16 string or character
  bool sixty_four = false;
  char type = 0;
};

// Reads one conversion after its '%'; false for one the stand-in does not know.
bool parse(PCWSTR& at, va_list& arguments, Conversion& conversion) {
  while (*at == u'-' || *at == u'+' || *at == u' ' || *at == u'#' || *at == u'0') {
    conversion.flags += static_cast<char>(*at++);
  }
  auto number = [&](int& value) {
    if (*at == u'*') {
      ++at;
      value = va_arg(arguments, int);
      return;
    }
    if (*at < u'0' || *at > u'9') return;
    value = 0;
    while (*at >= u'0' && *at <= u'9') value = value * 10 + (*at++ - u'0');
  };
  number(conversion.width);
  if (*at == u'.') {
    ++at;
    conversion.precision = 0;
    number(conversion.precision);
  }
  for (;;) {
    if (*at == u'h') {
      conversion.narrow = true;
      ++at;
    } else if (*at == u'w') {
      conversion.wide = true;
      ++at;
    } else if (*at == u'l') {
      // Windows' long is 32 bits wide; "ll" is the 64-bit size.
      if (at[1] == u'l') {
        conversion.sixty_four = true;
        ++at;
      } else {
        conversion.wide = true;
      }
      ++at;
    } else if (at[0] == u'I' && at[1] == u'6' && at[2] == u'4') {
      conversion.sixty_four = true;
      at += 3;
    } else if (at[0] == u'I' && at[1] == u'3' && at[2] == u'2') {
      at += 3;
    } else {
      break;
    }
  }
  if (*at == 0) return false;
  conversion.type = static_cast<char>(*at++);
  return true;
}

void append_text(std::u16string& out, std::u16string_view text, const Conversion& conversion) {
  if (conversion.precision >= 0) text = text.substr(0, static_cast<size_t>(conversion.precision));
  const size_t padding = conversion.width > static_cast<int>(text.size())
                             ? static_cast<size_t>(conversion.width) - text.size()
                             : 0;
  const bool left = conversion.flags.find('-') != std::string::npos;
  if (!left) out.append(padding, u' ');
  out.append(text);
  if (left) out.append(padding, u' ');
}

bool append_conversion(std::u16string& out, const Conversion& conversion, va_list& arguments) {
  switch (conversion.type) {
    case 's': {
      if (conversion.narrow) {
        const char* text = va_arg(arguments, const char*);
        const std::string narrow = text != nullptr ? text : "(null)";
        append_text(out, std::u16string(narrow.begin(), narrow.end()), conversion);
      } else {
        PCWSTR text = va_arg(arguments, PCWSTR);
        append_text(out, text != nullptr ? std::u16string_view(text) : std::u16string_view(u"(null)"),
                    conversion);
      }
      return true;
    }
    case 'Z': {
      // %wZ: a counted string.
      const auto* string = va_arg(arguments, PCUNICODE_STRING);
      if (string == nullptr || string->Buffer == nullptr) {
        append_text(out, u"(null)", conversion);
      } else {
        append_text(out, std::u16string_view(string->Buffer, string->Length / sizeof(WCHAR)), conversion);
      }
      return true;
    }
    case 'c': {
      const auto unit = static_cast<char16_t>(
          conversion.narrow ? static_cast<unsigned char>(va_arg(arguments, int)) : va_arg(arguments, int));
      append_text(out, std::u16string_view(&unit, 1), conversion);
      return true;
    }
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'p':
      break;
    default:
      return false;
  }
  std::string format = "%" + conversion.flags;
  if (conversion.width >= 0) format += std::to_string(conversion.width);
  if (conversion.precision >= 0) format += "." + std::to_string(conversion.precision);
  char text[80];
  if (conversion.type == 'p') {
    std::snprintf(
        text, sizeof(text), "%016llX",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(arguments, void*))));
  } else if (conversion.sixty_four) {
    format += "ll";
    format += conversion.type;
    std::snprintf(text, sizeof(text), format.c_str(), va_arg(arguments, long long));
  } else {
    format += conversion.type;
    std::snprintf(text, sizeof(text), format.c_str(), va_arg(arguments, int));
  }
  const std::string_view result(text);
  out.append(result.begin(), result.end());
  return true;
}

}  // namespace

NTSTATUS RtlUnicodeStringPrintf(PUNICODE_STRING DestinationString, NTSTRSAFE_PCWSTR pszFormat, ...) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "RtlUnicodeStringPrintf");
  va_list arguments;
  va_start(arguments, pszFormat);
  const NTSTATUS status = RtlUnicodeStringVPrintf(DestinationString, pszFormat, arguments);
  va_end(arguments);
  return status;
}

NTSTATUS RtlUnicodeStringVPrintf(PUNICODE_STRING DestinationString, NTSTRSAFE_PCWSTR pszFormat,
                                 va_list argList) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "RtlUnicodeStringVPrintf");
  if (DestinationString == nullptr || pszFormat == nullptr || DestinationString->MaximumLength % 2 != 0 ||
      DestinationString->Length % 2 != 0 || DestinationString->Length > DestinationString->MaximumLength ||
      (DestinationString->MaximumLength != 0 && DestinationString->Buffer == nullptr)) {
    return STATUS_INVALID_PARAMETER;
  }
  std::u16string out;
  va_list arguments;
  va_copy(arguments, argList);
  bool valid = true;
  for (PCWSTR at = pszFormat; *at != 0 && valid;) {
    if (*at != u'%') {
      out += *at++;
      continue;
    }
    ++at;
    if (*at == u'%') {
      out += *at++;
      continue;
    }
    Conversion conversion;
    valid = parse(at, arguments, conversion) && append_conversion(out, conversion, arguments);
  }
  va_end(arguments);
  if (!valid) return STATUS_INVALID_PARAMETER;
  const size_t capacity = DestinationString->MaximumLength / sizeof(WCHAR);
  const size_t count = std::min(out.size(), capacity);
  std::copy_n(out.data(), count, DestinationString->Buffer);
  DestinationString->Length = static_cast<USHORT>(count * sizeof(WCHAR));
  return out.size() > capacity ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}
