// Libraries are loaded with dlopen; an HMODULE is the handle dlopen gives, not a kernel handle.

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "last_error.h"
#include "platform/sim/call_script.h"
#include "text.h"

using winsim::detail::fail_with;

namespace {

HMODULE failed_module(DWORD error) {
  fail_with(error);
  return nullptr;
}

// The file behind a module: the program's own for null, else the path the library was loaded from, made
// absolute as Windows reports it.
bool module_file(HMODULE module, std::string& path) {
  if (module == nullptr) {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return false;
    path.assign(self, static_cast<std::size_t>(length));
    return true;
  }
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return false;
  std::error_code error;
  path = std::filesystem::absolute(map->l_name, error).string();
  return !error;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
  std::string path;
  if (lpLibFileName == nullptr || !winsim::detail::utf16_to_utf8(lpLibFileName, path)) {
    return failed_module(ERROR_INVALID_PARAMETER);
  }
  if (const auto script = winsim::detail::OnCall("LoadLibraryW", winsim::kAnyTarget, "path=" + path);
      script.failed()) {
    return failed_module(script.error);
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return failed_module(ERROR_MOD_NOT_FOUND);
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The file is there but is no library this process can load.
  if (module == nullptr) return failed_module(ERROR_BAD_EXE_FORMAT);
  return static_cast<HMODULE>(module);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (const auto script =
          winsim::detail::OnCall("GetProcAddress", winsim::TargetOf(hModule),
                                 std::string("name=") + (lpProcName != nullptr ? lpProcName : ""));
      script.failed()) {
    fail_with(script.error);
    return nullptr;
  }
  if (hModule == nullptr) {
    fail_with(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Ordinals (names below 0x10000) have no meaning for a shared object.
  if (reinterpret_cast<std::uintptr_t>(lpProcName) < 0x10000) {
    fail_with(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(hModule, lpProcName);
  if (symbol == nullptr) {
    fail_with(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (const auto script = winsim::detail::OnCall("FreeLibrary", winsim::TargetOf(hLibModule));
      script.failed()) {
    return fail_with(script.error);
  }
  if (hLibModule == nullptr || dlclose(hLibModule) != 0) return fail_with(ERROR_INVALID_HANDLE);
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (const auto script = winsim::detail::OnCall("GetModuleFileNameW", winsim::TargetOf(hModule));
      script.failed()) {
    fail_with(script.error);
    return 0;
  }
  std::string path;
  std::u16string wide;
  if (!module_file(hModule, path) || !winsim::detail::utf8_to_utf16(path, wide)) {
    fail_with(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (lpFilename == nullptr && nSize > 0) {
    fail_with(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (wide.size() >= nSize) {
    // Windows fills the buffer with as much as fits and still ends it with a NUL.
    if (nSize > 0) {
      std::copy_n(wide.begin(), nSize - 1, lpFilename);
      lpFilename[nSize - 1] = u'\0';
    }
    fail_with(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::copy(wide.begin(), wide.end(), lpFilename);
  lpFilename[wide.size()] = u'\0';
  return static_cast<DWORD>(wide.size());
}
