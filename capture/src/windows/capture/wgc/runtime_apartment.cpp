#include "windows/capture/wgc/runtime_apartment.h"

#include <platform/winrt.h>

#include <utility>

#include "common/system_error.h"

namespace quorv::capture {

std::expected<RuntimeApartment, Error> RuntimeApartment::enter() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    return std::unexpected(hresult_error(com).context("CoInitializeEx failed"));
  }
  const HRESULT runtime = RoInitialize(RO_INIT_MULTITHREADED);
  if (FAILED(runtime) && runtime != RPC_E_CHANGED_MODE) {
    if (SUCCEEDED(com)) CoUninitialize();
    return std::unexpected(hresult_error(runtime).context("RoInitialize failed"));
  }
  return RuntimeApartment(SUCCEEDED(com), SUCCEEDED(runtime));
}

RuntimeApartment::RuntimeApartment(RuntimeApartment&& other) noexcept
    : com_(std::exchange(other.com_, false)), runtime_(std::exchange(other.runtime_, false)) {}

RuntimeApartment::~RuntimeApartment() {
  if (runtime_) RoUninitialize();
  if (com_) CoUninitialize();
}

}  // namespace quorv::capture
