#pragma once

#include <cstdint>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3dcompiler.h"

namespace winsim {

// Bytes that a blob owns; GetBufferPointer hands out the same pointer for the blob's life.
class StandInBlob final : public quorv::com::RuntimeClass<ID3D10Blob> {
 public:
  explicit StandInBlob(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  LPVOID GetBufferPointer() override { return bytes_.data(); }
  SIZE_T GetBufferSize() override { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace winsim
