// The system's message texts for the error codes the stand-in can produce, in Windows' English wording.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "last_error.h"
#include "platform/win32.h"

namespace {

constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

struct MessageText {
  DWORD id;
  std::u16string_view text;
};

constexpr MessageText kMessages[] = {
    {0, u"The operation completed successfully.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {4, u"The system cannot open the file.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough memory resources are available to process this command.\r\n"},
    {11, u"An attempt was made to load a program with an incorrect format.\r\n"},
    {14, u"Not enough memory resources are available to complete this operation.\r\n"},
    {29, u"The system cannot write to the specified device.\r\n"},
    {30, u"The system cannot read from the specified device.\r\n"},
    {80, u"The file exists.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {109, u"The pipe has been ended.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {232, u"The pipe is being closed.\r\n"},
    {267, u"The directory name is invalid.\r\n"},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {0x80004001, u"Not implemented\r\n"},
    {0x80004002, u"No such interface supported\r\n"},
    {0x80004003, u"Invalid pointer\r\n"},
    {0x80004005, u"Unspecified error\r\n"},
    {0x8000FFFF, u"Catastrophic failure\r\n"},
};

std::u16string_view lookup(DWORD id) {
  for (const auto& message : kMessages) {
    if (message.id == id) return message.text;
  }
  // An HRESULT of the Win32 facility carries the Win32 text.
  if ((id & 0xFFFF0000u) == 0x80070000u) return lookup(id & 0xFFFFu);
  return {};
}

}  // namespace

DWORD FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize, void*) {
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || lpBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string_view found = lookup(dwMessageId);
  if (found.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // With a maximum line width the system ignores the message's own line break and writes a space
  // where it was, as it does between the lines of a longer text.
  std::u16string text(found);
  if ((dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0) text.replace(text.size() - 2, 2, u" ");
  if (text.size() + 1 > nSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), lpBuffer);
  lpBuffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}
