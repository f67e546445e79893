// Libraries are loaded with dlopen; an HMODULE is the handle dlopen gives, not a kernel handle.

#include <dlfcn.h>
#include <sys/stat.h>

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
