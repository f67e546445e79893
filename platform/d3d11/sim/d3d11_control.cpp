#include "platform/sim/d3d11_control.h"

#include <ostream>

#include "stand_in_device.h"
#include "stand_in_texture.h"

namespace winsim {

Microsoft::WRL::ComPtr<ID3D11Device> CreateStandInDevice() {
  return quorv::com::Make<StandInDevice>();
}

D3D11LiveObjects CountLiveD3D11Objects() {
  return D3D11LiveObjects{.devices = LiveCount<StandInDevice>(), .textures = LiveCount<StandInTexture>()};
}

std::ostream& operator<<(std::ostream& out, const D3D11LiveObjects& live) {
  return out << "{ devices: " << live.devices << ", textures: " << live.textures << " }";
}

bool RemoveDevice(ID3D11Device* device, HRESULT reason) {
  auto* stand_in = dynamic_cast<StandInDevice*>(device);
  if (stand_in == nullptr) return false;
  stand_in->Remove(reason);
  return true;
}

}  // namespace winsim
