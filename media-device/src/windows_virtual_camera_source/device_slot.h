#pragma once

// The Direct3D 11 device the frame server lends the camera, shared by the source and its streams. The
// stream worker takes a snapshot before each connection, so a device set while streaming is used from
// the next connection on.

#include <platform/com.h>
#include <platform/d3d11.h>
#include <platform/mf.h>

#include <expected>
#include <memory>
#include <mutex>

namespace quorv::vcam {

// Everything the decoder needs of the device, opened once through the manager. The handle stays open as
// long as any snapshot holds the bundle.
struct D3D11DeviceBundle {
  D3D11DeviceBundle() = default;
  D3D11DeviceBundle(const D3D11DeviceBundle&) = delete;
  D3D11DeviceBundle& operator=(const D3D11DeviceBundle&) = delete;
  ~D3D11DeviceBundle();

  Microsoft::WRL::ComPtr<IMFDXGIDeviceManager> manager;
  HANDLE device_handle = nullptr;
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  Microsoft::WRL::ComPtr<ID3D11VideoDevice> video_device;
  Microsoft::WRL::ComPtr<ID3D11VideoContext> video_context;
};

// Opens a device handle on `manager` and gets the device and its video side; a failure after the handle
// was opened closes it again.
std::expected<std::shared_ptr<const D3D11DeviceBundle>, HRESULT> open_device_bundle(IUnknown* manager);

class DeviceSlot {
 public:
  void set(std::shared_ptr<const D3D11DeviceBundle> bundle);
  // Empty until a device manager is set: the worker then decodes in software.
  std::shared_ptr<const D3D11DeviceBundle> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const D3D11DeviceBundle> bundle_;
};

}  // namespace quorv::vcam
