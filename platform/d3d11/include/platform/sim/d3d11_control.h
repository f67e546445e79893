#pragma once

// Test control of the Direct3D 11 stand-in. Only tests and demo tools include this.

#include <cstdint>
#include <iosfwd>

#include "platform/d3d11.h"

namespace winsim {

// A device of its own, not tied to any adapter; the caller holds the only reference.
Microsoft::WRL::ComPtr<ID3D11Device> CreateStandInDevice();

struct D3D11LiveObjects {
  std::int64_t devices = 0;
  std::int64_t textures = 0;
  friend bool operator==(const D3D11LiveObjects&, const D3D11LiveObjects&) = default;
  friend std::ostream& operator<<(std::ostream& out, const D3D11LiveObjects& live);
};

// Stand-in devices and textures that have not been destroyed yet, for leak checks.
D3D11LiveObjects CountLiveD3D11Objects();

// Loses the device as a driver reset or an unplugged adapter would: from now on GetDeviceRemovedReason
// returns `reason` and creating resources fails with DXGI_ERROR_DEVICE_REMOVED. Objects made before
// stay valid to hold and release. Returns false when `device` is not a stand-in device.
bool RemoveDevice(ID3D11Device* device, HRESULT reason);

}  // namespace winsim
