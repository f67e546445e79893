/*
 * Loads the camera's COM server library from a file path and creates media sources through its
 * exported class factory, without the registry. load resolves DllGetClassObject and
 * DllCanUnloadNow before any object exists. create_source asks the factory for the camera class
 * and then for an IMFMediaSource. The destructor frees the module only when DllCanUnloadNow
 * answers S_OK. default_camera_library_path puts the library file name in the running program's
 * folder.
 */
#include "camera_library.h"

#include <iterator>
#include <utility>

#include "com_call.h"
#include "common/system_error.h"

namespace quorv::frame_server {
namespace {

// Exports are found by name; the cast goes through void* because function pointer types differ.
template <class Function>
Function export_of(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::expected<CameraLibrary, Error> CameraLibrary::load(const std::string& path) {
  auto wide_path = to_wide(path);
  if (!wide_path) return std::unexpected(wide_path.error().context("invalid library path"));
  const HMODULE module = LoadLibraryW(wide_path->c_str());
  if (module == nullptr)
    return std::unexpected(last_win32_error().context("LoadLibraryW failed for " + path));
  const auto get_class_object = export_of<GetClassObject>(module, "DllGetClassObject");
  const auto can_unload_now = export_of<CanUnloadNow>(module, "DllCanUnloadNow");
  // Both exports are required, because the destructor calls DllCanUnloadNow unconditionally
  // whenever a module is held. Without both, the module is freed here instead.
  if (get_class_object == nullptr || can_unload_now == nullptr) {
    // The error is captured before FreeLibrary runs, so that it describes the failed lookup.
    auto error = last_win32_error().context(path + " is no COM server: GetProcAddress failed");
    FreeLibrary(module);
    return std::unexpected(std::move(error));
  }
  return CameraLibrary(module, get_class_object, can_unload_now);
}

// The moved-from object keeps no module, so its destructor frees nothing.
CameraLibrary::CameraLibrary(CameraLibrary&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)),
      get_class_object_(other.get_class_object_),
      can_unload_now_(other.can_unload_now_) {}

CameraLibrary::~CameraLibrary() {
  if (module_ != nullptr && can_unload_now_() == S_OK) FreeLibrary(module_);
}

std::expected<Microsoft::WRL::ComPtr<IMFMediaSource>, Error> CameraLibrary::create_source() const {
  Microsoft::WRL::ComPtr<IClassFactory> factory;
  if (auto got = check_com(get_class_object_(kCameraClassId, __uuidof(IClassFactory),
                                             reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())),
                           "DllGetClassObject");
      !got) {
    return std::unexpected(std::move(got.error()));
  }
  Microsoft::WRL::ComPtr<IMFMediaSource> source;
  if (auto created =
          check_com(factory->CreateInstance(nullptr, IID_PPV_ARGS(source.ReleaseAndGetAddressOf())),
                    "IClassFactory::CreateInstance");
      !created) {
    return std::unexpected(std::move(created.error()));
  }
  return source;
}

std::expected<std::string, Error> default_camera_library_path() {
  WCHAR path[4096];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  // A length equal to the buffer size means the path was cut short, and that counts as a failure
  // too.
  if (length == 0 || length >= std::size(path))
    return std::unexpected(last_win32_error().context("GetModuleFileNameW failed"));
  auto program = to_utf8(WideStringView(path, length));
  if (!program) return std::unexpected(program.error().context("GetModuleFileNameW"));
  const std::size_t folder_end = program->find_last_of("\\/");
  // The folder keeps its trailing separator. A path without any separator gives an empty folder,
  // so the result is just the file name.
  const std::string folder =
      folder_end == std::string::npos ? std::string() : program->substr(0, folder_end + 1);
  return folder + QUORV_CAMERA_LIBRARY_FILE_NAME;
}

}  // namespace quorv::frame_server
