#include "windows_virtual_camera_source/device_slot.h"

#include <utility>

namespace quorv::vcam {

using Microsoft::WRL::ComPtr;

D3D11DeviceBundle::~D3D11DeviceBundle() {
  // Nothing can be done about a manager that refuses: the handle dies with it.
  if (manager != nullptr) manager->CloseDeviceHandle(device_handle);
}

std::expected<std::shared_ptr<const D3D11DeviceBundle>, HRESULT> open_device_bundle(IUnknown* manager) {
  if (manager == nullptr) return std::unexpected(E_POINTER);
  auto bundle = std::make_shared<D3D11DeviceBundle>();
  ComPtr<IMFDXGIDeviceManager> device_manager;
  if (const HRESULT hr = manager->QueryInterface(IID_PPV_ARGS(device_manager.GetAddressOf())); FAILED(hr))
    return std::unexpected(hr);
  HANDLE handle = nullptr;
  if (const HRESULT hr = device_manager->OpenDeviceHandle(&handle); FAILED(hr)) return std::unexpected(hr);
  // From here on the bundle owns the handle and closes it, on failure too.
  bundle->manager = std::move(device_manager);
  bundle->device_handle = handle;

  if (const HRESULT hr =
          bundle->manager->GetVideoService(handle, IID_PPV_ARGS(bundle->device.GetAddressOf()));
      FAILED(hr))
    return std::unexpected(hr);
  if (const HRESULT hr = bundle->device.As(&bundle->video_device); FAILED(hr)) return std::unexpected(hr);
  ComPtr<ID3D11DeviceContext> context;
  bundle->device->GetImmediateContext(context.GetAddressOf());
  if (const HRESULT hr = context.As(&bundle->video_context); FAILED(hr)) return std::unexpected(hr);
  return bundle;
}

void DeviceSlot::set(std::shared_ptr<const D3D11DeviceBundle> bundle) {
  std::shared_ptr<const D3D11DeviceBundle> previous;
  {
    const std::lock_guard lock(mutex_);
    previous = std::exchange(bundle_, std::move(bundle));
  }
  // The previous bundle may close its handle here, outside the lock.
}

std::shared_ptr<const D3D11DeviceBundle> DeviceSlot::snapshot() const {
  const std::lock_guard lock(mutex_);
  return bundle_;
}

}  // namespace quorv::vcam
