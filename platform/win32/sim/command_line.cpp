// The process command line as Windows keeps it: one UTF-16 string, split into arguments by the
// CommandLineToArgvW rules (backslashes are literal unless they precede a double quote).

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "last_error.h"
#include "platform/win32.h"
#include "security_descriptors.h"
#include "text.h"

namespace {

bool is_blank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::u16string quoted(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) return argument;
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"')
      out.append(backslashes * 2 + 1, u'\\');
    else
      out.append(backslashes, u'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

std::u16string read_own_command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::u16string line;
  std::size_t start = 0;
  while (start < raw.size()) {
    const std::size_t end = raw.find('\0', start);
    const std::string argument =
        raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::u16string wide;
    winsim::detail::utf8_to_utf16(argument, wide);
    if (!line.empty()) line.push_back(u' ');
    // Qualified: for a non-const std::u16string, argument-dependent lookup would prefer libc++'s
    // std::quoted extraction overload.
    line += ::quoted(wide);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return line;
}

std::vector<std::u16string> split(const std::u16string& line) {
  std::vector<std::u16string> arguments;
  std::size_t i = 0;
  // The program name is special: quotes delimit it and backslashes have no meaning.
  std::u16string program;
  if (i < line.size() && line[i] == u'"') {
    ++i;
    while (i < line.size() && line[i] != u'"') program.push_back(line[i++]);
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && !is_blank(line[i])) program.push_back(line[i++]);
  }
  arguments.push_back(program);

  while (true) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string argument;
    bool in_quotes = false;
    while (i < line.size() && (in_quotes || !is_blank(line[i]))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == u'"') {
        argument.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          argument.push_back(u'"');
        } else if (in_quotes && i + 1 < line.size() && line[i + 1] == u'"') {
          argument.push_back(u'"');  // "" inside quotes stands for one quote
          ++i;
        } else {
          in_quotes = !in_quotes;
        }
        ++i;
      } else {
        argument.append(backslashes, u'\\');
        if (i < line.size() && (in_quotes || !is_blank(line[i]))) argument.push_back(line[i++]);
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace

LPWSTR GetCommandLineW() {
  static std::u16string line = read_own_command_line();
  return line.data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
  if (pNumArgs == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string line = lpCmdLine != nullptr ? std::u16string(lpCmdLine) : std::u16string();
  std::vector<std::u16string> arguments;
  if (line.empty()) {
    // An empty line yields the running program's own path, as on Windows.
    std::u16string self;
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) winsim::detail::utf8_to_utf16(std::string(path, static_cast<std::size_t>(length)), self);
    arguments.push_back(self);
  } else {
    arguments = split(line);
  }

  // One block holds the pointer table and the strings, so a single LocalFree releases everything.
  std::size_t characters = 0;
  for (const auto& argument : arguments) characters += argument.size() + 1;
  const std::size_t table_bytes = (arguments.size() + 1) * sizeof(LPWSTR);
  auto* block = static_cast<unsigned char*>(std::malloc(table_bytes + characters * sizeof(WCHAR)));
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* table = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<WCHAR*>(block + table_bytes);
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    table[k] = text;
    std::memcpy(text, arguments[k].c_str(), (arguments[k].size() + 1) * sizeof(WCHAR));
    text += arguments[k].size() + 1;
  }
  table[arguments.size()] = nullptr;
  *pNumArgs = static_cast<int>(arguments.size());
  return table;
}

HLOCAL LocalFree(HLOCAL hMem) {
  winsim::detail::forget_security_descriptor(hMem);
  std::free(hMem);
  return nullptr;
}
