/*
 * Holds a constant buffer's bytes behind one mutex. Write and Read copy the whole contents, while
 * a Map/Unmap pair hands out a zeroed scratch copy that Unmap installs as the new contents.
 */
#include "stand_in_buffer.h"

#include <cstring>
#include <utility>

#include "pipeline_unbinding.h"

namespace winsim {

StandInBuffer::StandInBuffer(Microsoft::WRL::ComPtr<ID3D11Device> device, const D3D11_BUFFER_DESC& desc,
                             const D3D11_SUBRESOURCE_DATA* initial_data)
    : device_(std::move(device)), desc_(desc), bytes_(desc.ByteWidth) {
  // Initial data must hold at least ByteWidth bytes, since Write always copies the full buffer
  // size.
  if (initial_data != nullptr) Write(initial_data->pSysMem);
}

StandInBuffer::~StandInBuffer() {
  // Asks the owning device's context to forget this buffer before its bytes go away.
  UnbindFromPipeline(this, this);
}

void StandInBuffer::Write(const void* bytes) {
  std::lock_guard lock(mutex_);
  std::memcpy(bytes_.data(), bytes, bytes_.size());
}

std::vector<std::uint8_t> StandInBuffer::Read() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

HRESULT StandInBuffer::Map(D3D11_MAPPED_SUBRESOURCE* mapped) {
  std::lock_guard lock(mutex_);
  if (is_mapped_) return E_INVALIDARG;
  // Zero-filled rather than a copy of bytes_, since a discarding map gives no old contents.
  mapped_.assign(bytes_.size(), 0);
  is_mapped_ = true;
  *mapped = D3D11_MAPPED_SUBRESOURCE{
      .pData = mapped_.data(), .RowPitch = desc_.ByteWidth, .DepthPitch = desc_.ByteWidth};
  return S_OK;
}

void StandInBuffer::Unmap() {
  std::lock_guard lock(mutex_);
  if (!is_mapped_) return;
  // The whole contents are replaced at once under the mutex, so Read never sees half of a mapping.
  bytes_ = mapped_;
  is_mapped_ = false;
}

}  // namespace winsim
