// The stand-in's environment is the C library's: UTF-8 underneath, UTF-16 at the calls, so that what a
// parent or a test sets with setenv is what a Windows program reads here.

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "last_error.h"
#include "platform/win32.h"
#include "text.h"

namespace {

// getenv and setenv are not safe against each other; every stand-in access goes through this lock.
std::mutex& environment_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// A name that cannot be one: empty, with '=' inside, or not convertible.
bool narrow_name(LPCWSTR name, std::string& narrow) {
  return name != nullptr && name[0] != 0 && winsim::detail::utf16_to_utf8(name, narrow) &&
         narrow.find('=') == std::string::npos;
}

}  // namespace

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  std::string name;
  if (!narrow_name(lpName, name)) {
    winsim::detail::fail_with(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::string narrow;
  {
    std::lock_guard lock(environment_mutex());
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
      winsim::detail::fail_with(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
    narrow = value;
  }
  // Bytes that are not UTF-8 have no UTF-16 form; Windows would hold U+FFFD where a program put them.
  std::u16string wide;
  if (!winsim::detail::utf8_to_utf16(narrow, wide)) {
    wide.clear();
    for (const char c : narrow)
      wide.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\xFFFD');
  }
  if (lpBuffer == nullptr || wide.size() + 1 > nSize) return static_cast<DWORD>(wide.size() + 1);
  wide.copy(lpBuffer, wide.size());
  lpBuffer[wide.size()] = 0;
  return static_cast<DWORD>(wide.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  std::string name;
  if (!narrow_name(lpName, name)) return winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(environment_mutex());
  if (lpValue == nullptr) {
    unsetenv(name.c_str());
    return TRUE;
  }
  std::string value;
  if (!winsim::detail::utf16_to_utf8(lpValue, value))
    return winsim::detail::fail_with(ERROR_INVALID_PARAMETER);
  if (setenv(name.c_str(), value.c_str(), 1) != 0) return winsim::detail::fail_with_errno(errno);
  return TRUE;
}

LPWSTR GetEnvironmentStringsW() {
  std::u16string block;
  {
    std::lock_guard lock(environment_mutex());
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::u16string wide;
      // A variable a program set with bytes that are not UTF-8 has no place in a UTF-16 block.
      if (!winsim::detail::utf8_to_utf16(*entry, wide)) continue;
      block += wide;
      block.push_back(0);
    }
  }
  block.push_back(0);
  // An empty environment is still two terminators on Windows.
  if (block.size() == 1) block.push_back(0);
  auto* copy = new WCHAR[block.size()];
  block.copy(copy, block.size());
  return copy;
}

BOOL FreeEnvironmentStringsW(LPWSTR penv) {
  delete[] penv;
  return TRUE;
}
