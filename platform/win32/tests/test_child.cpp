// The child program of the process tests. It reads its arguments the way a Windows program does, from
// GetCommandLineW, so the tests see what a child started by CreateProcessW would see.
//   args                    writes every argument after "args" to standard output, each ended by a NUL
//   write <handle> <text>   writes the text to an inherited handle given by its decimal value
//   exit <code>             ends with that exit code

#include <platform/win32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string narrow(LPCWSTR wide) {
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), needed, nullptr, nullptr);
  text.pop_back();  // the terminator the -1 length converted
  return text;
}

// Exit codes that cannot be confused with a Win32 error the write reports.
constexpr int kUsage = 200;

}  // namespace

int main() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return kUsage;
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide[i]));
  LocalFree(wide);
  if (arguments.size() < 2) return kUsage;

  const std::string& mode = arguments[1];
  if (mode == "args") {
    for (std::size_t i = 2; i < arguments.size(); ++i) {
      std::fwrite(arguments[i].c_str(), 1, arguments[i].size() + 1, stdout);
    }
    return 0;
  }
  if (mode == "write" && arguments.size() == 4) {
    const auto value = std::strtoull(arguments[2].c_str(), nullptr, 10);
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
    DWORD written = 0;
    if (!WriteFile(handle, arguments[3].data(), static_cast<DWORD>(arguments[3].size()), &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    return 0;
  }
  if (mode == "exit" && arguments.size() == 3) return std::atoi(arguments[2].c_str());
  return kUsage;
}
