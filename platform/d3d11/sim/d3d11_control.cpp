#include "platform/sim/d3d11_control.h"

#include <ostream>

#include "stand_in_adapter.h"
#include "stand_in_buffer.h"
#include "stand_in_device.h"
#include "stand_in_factory.h"
#include "stand_in_output.h"
#include "stand_in_sampler.h"
#include "stand_in_shaders.h"
#include "stand_in_texture.h"
#include "stand_in_views.h"

namespace winsim {

// The HRESULT is dropped: D3D11CreateDevice clears the out-pointer before any check, so a failed
// creation reaches the caller as an empty ComPtr.
Microsoft::WRL::ComPtr<ID3D11Device> CreateStandInDevice() {
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                    device.GetAddressOf(), nullptr, nullptr);
  return device;
}

D3D11LiveObjects CountLiveD3D11Objects() {
  // Views and shaders each add two types: shader-resource and render-target views together, vertex
  // and pixel shaders together.
  return D3D11LiveObjects{
      .devices = LiveCount<StandInDevice>(),
      .textures = LiveCount<StandInTexture>(),
      .factories = LiveCount<StandInFactory>(),
      .adapters = LiveCount<StandInAdapter>(),
      .outputs = LiveCount<StandInOutput>(),
      .views = LiveCount<StandInShaderResourceView>() + LiveCount<StandInRenderTargetView>(),
      .shaders = LiveCount<StandInVertexShader>() + LiveCount<StandInPixelShader>(),
      .buffers = LiveCount<StandInBuffer>(),
      .samplers = LiveCount<StandInSamplerState>()};
}

std::ostream& operator<<(std::ostream& out, const D3D11LiveObjects& live) {
  return out << "{ devices: " << live.devices << ", textures: " << live.textures
             << ", factories: " << live.factories << ", adapters: " << live.adapters
             << ", outputs: " << live.outputs << ", views: " << live.views << ", shaders: " << live.shaders
             << ", buffers: " << live.buffers << ", samplers: " << live.samplers << " }";
}

bool RemoveDevice(ID3D11Device* device, HRESULT reason) {
  auto* stand_in = dynamic_cast<StandInDevice*>(device);
  if (stand_in == nullptr) return false;
  stand_in->Remove(reason);
  return true;
}

std::optional<INT> GpuThreadPriorityOf(ID3D11Device* device) {
  auto* stand_in = dynamic_cast<StandInDevice*>(device);
  if (stand_in == nullptr) return std::nullopt;
  INT priority = 0;
  stand_in->GetGPUThreadPriority(&priority);
  return priority;
}

std::optional<TexturePixelLayout> TexturePixelLayoutOf(ID3D11Texture2D* texture) {
  auto* stand_in = dynamic_cast<StandInTexture*>(texture);
  if (stand_in == nullptr) return std::nullopt;
  return stand_in->layout();
}

bool WriteTexturePixels(ID3D11Texture2D* texture, const void* rows, UINT row_pitch) {
  auto* stand_in = dynamic_cast<StandInTexture*>(texture);
  // A pitch below the texture's tight row is refused, so each source row holds at least one full
  // texture row; a larger pitch, for padded rows, is accepted.
  if (stand_in == nullptr || rows == nullptr || row_pitch < stand_in->layout().row_bytes) return false;
  stand_in->WritePixels(rows, row_pitch);
  return true;
}

std::vector<std::uint8_t> ReadTexturePixels(ID3D11Texture2D* texture) {
  auto* stand_in = dynamic_cast<StandInTexture*>(texture);
  if (stand_in == nullptr) return {};
  return stand_in->ReadPixels();
}

}  // namespace winsim
