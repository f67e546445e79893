#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// A constant buffer, the only kind our code makes: its bytes, which UpdateSubresource replaces and a
// WRITE_DISCARD mapping hands out.
class StandInBuffer final : public quorv::com::RuntimeClass<
                                quorv::com::ChainInterfaces<ID3D11Buffer, ID3D11Resource, ID3D11DeviceChild>>,
                            public LiveCounted<StandInBuffer> {
 public:
  // `desc` and `initial_data` are validated by the device.
  StandInBuffer(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_BUFFER_DESC& desc,
                const D3D11_SUBRESOURCE_DATA* initial_data);
  ~StandInBuffer();

  void GetDevice(ID3D11Device** ppDevice) override { device_.CopyTo(ppDevice); }
  void GetDesc(D3D11_BUFFER_DESC* pDesc) override {
    if (pDesc != nullptr) *pDesc = desc_;
  }

  ID3D11Device* device() const { return device_.Get(); }
  const D3D11_BUFFER_DESC& desc() const { return desc_; }
  void Write(const void* bytes);
  std::vector<std::uint8_t> Read() const;
  // E_INVALIDARG while already mapped.
  HRESULT Map(D3D11_MAPPED_SUBRESOURCE* mapped);
  void Unmap();

 private:
  const Microsoft::WRL::ComPtr<ID3D11Device> device_;
  const D3D11_BUFFER_DESC desc_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  // A discarding map hands out fresh memory, as a driver renames the buffer; Unmap makes it the content.
  std::vector<std::uint8_t> mapped_;
  bool is_mapped_ = false;
};

}  // namespace winsim
