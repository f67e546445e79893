// The child program of the process tests. It reads its arguments the way a Windows program does, from
// GetCommandLineW, so the tests see what a child started by CreateProcessW would see.
//   args                    writes every argument after "args" to standard output, each ended by a NUL
//   write <handle> <text>   writes the text to an inherited handle given by its decimal value
//   drain <handle>          reads an inherited handle until its writers are gone, so it lives as long as
//                           the parent keeps the pipe open
//   env <name>              writes the variable's value to standard output; exit code 201 when it is unset
//   cat                     copies standard input to standard output
//   mapping <name> <text>   opens the named file mapping, writes the text it starts with to standard output
//                           and puts <text> there in its place, NUL-ended
//   pipe-read <name>        opens the named pipe for reading and copies it to standard output until the
//                           server closes it
//   set-event <name>        opens the named event and sets it
//   leave-event <name>      creates the named event and ends without closing its handle
//   exit <code>             ends with that exit code
//   crash | abort           ends the way a faulting or aborting program does

#include <platform/win32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

namespace {

std::string narrow(LPCWSTR wide) {
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), needed, nullptr, nullptr);
  text.pop_back();  // the terminator the -1 length converted
  return text;
}

// Variable names the tests use are ASCII.
std::basic_string<WCHAR> wide_name(const std::string& ascii) {
  return std::basic_string<WCHAR>(ascii.begin(), ascii.end());
}

HANDLE handle_from(const std::string& decimal) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(decimal.c_str(), nullptr, 10)));
}

// Standard streams carry bytes unchanged, as the tests compare them byte for byte.
void use_binary_standard_streams() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

// Exit codes that cannot be confused with a Win32 error the write reports.
constexpr int kUsage = 200;
constexpr int kDrained = 0;
constexpr int kNoSuchVariable = 201;

}  // namespace

int main() {
  use_binary_standard_streams();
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
    DWORD written = 0;
    if (!WriteFile(handle_from(arguments[2]), arguments[3].data(), static_cast<DWORD>(arguments[3].size()),
                   &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    return 0;
  }
  if (mode == "drain" && arguments.size() == 3) {
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(handle_from(arguments[2]), buffer, sizeof buffer, &got, nullptr)) {
    }
    return GetLastError() == ERROR_BROKEN_PIPE ? kDrained : static_cast<int>(GetLastError());
  }
  if (mode == "env" && arguments.size() == 3) {
    WCHAR value[1024];
    const DWORD length = GetEnvironmentVariableW(wide_name(arguments[2]).c_str(), value, 1024);
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return kNoSuchVariable;
    if (length >= 1024) return kUsage;
    const std::string text = narrow(value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (mode == "mapping" && arguments.size() == 4) {
    const HANDLE mapping =
        OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, wide_name(arguments[2]).c_str());
    if (mapping == nullptr) return static_cast<int>(GetLastError());
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    const DWORD error = view == nullptr ? GetLastError() : ERROR_SUCCESS;
    if (view != nullptr) {
      std::fwrite(view, 1, std::strlen(view), stdout);
      std::memcpy(view, arguments[3].c_str(), arguments[3].size() + 1);
      UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return static_cast<int>(error);
  }
  if (mode == "pipe-read" && arguments.size() == 3) {
    const HANDLE pipe = CreateFileW(wide_name(arguments[2]).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr)) std::fwrite(buffer, 1, got, stdout);
    const DWORD error = GetLastError();
    CloseHandle(pipe);
    return error == ERROR_BROKEN_PIPE ? 0 : static_cast<int>(error);
  }
  if (mode == "set-event" && arguments.size() == 3) {
    const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide_name(arguments[2]).c_str());
    if (event == nullptr) return static_cast<int>(GetLastError());
    const DWORD error = SetEvent(event) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(event);
    return static_cast<int>(error);
  }
  if (mode == "leave-event" && arguments.size() == 3) {
    if (CreateEventW(nullptr, TRUE, FALSE, wide_name(arguments[2]).c_str()) == nullptr) {
      return static_cast<int>(GetLastError());
    }
    return 0;
  }
  if (mode == "cat") {
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) std::fwrite(buffer, 1, got, stdout);
    return 0;
  }
  if (mode == "exit" && arguments.size() == 3) return std::atoi(arguments[2].c_str());
  if (mode == "crash") {
#if !defined(_WIN32)
    // A sanitizer build catches the fault itself and exits normally; the default action is what any
    // other program meets.
    std::signal(SIGSEGV, SIG_DFL);
#endif
    // An address in the never-mapped first page, read through a volatile so that the compiler cannot see
    // it; not null itself, which a sanitizer build would report instead of letting the fault happen.
    static volatile std::uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  }
  if (mode == "abort") std::abort();
  return kUsage;
}
