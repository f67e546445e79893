#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pipeline_unbinding.h"
#include "platform/com_object.h"
#include "platform/d3d11.h"
#include "platform/sim/live_objects.h"
#include "shader_bytecode.h"

namespace winsim {

// A vertex or pixel shader: the bytecode D3DCompile made for its stage, and a number no other shader of
// the process has, by which compiled pipelines are cached.
template <class Interface>
class StandInShader final
    : public quorv::com::RuntimeClass<quorv::com::ChainInterfaces<Interface, ID3D11DeviceChild>>,
      public LiveCounted<StandInShader<Interface>> {
 public:
  StandInShader(Microsoft::WRL::ComPtr<ID3D11Device> device, ShaderBytecode bytecode)
      : device_(std::move(device)),
        bytecode_(std::make_shared<const ShaderBytecode>(std::move(bytecode))),
        id_(next_id_.fetch_add(1, std::memory_order_relaxed)) {}
  ~StandInShader() { UnbindFromPipeline(this, this); }

  void GetDevice(ID3D11Device** ppDevice) override { device_.CopyTo(ppDevice); }

  const std::shared_ptr<const ShaderBytecode>& bytecode() const { return bytecode_; }
  std::uint64_t id() const { return id_; }

 private:
  static inline std::atomic<std::uint64_t> next_id_{1};
  const Microsoft::WRL::ComPtr<ID3D11Device> device_;
  const std::shared_ptr<const ShaderBytecode> bytecode_;
  const std::uint64_t id_;
};

using StandInVertexShader = StandInShader<ID3D11VertexShader>;
using StandInPixelShader = StandInShader<ID3D11PixelShader>;

}  // namespace winsim
