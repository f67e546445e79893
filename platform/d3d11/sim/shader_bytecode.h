#pragma once

// The bytecode the stand-in's D3DCompile hands out and its CreateVertexShader/CreatePixelShader accept:
// the SPIR-V of one stage together with what Direct3D would read from its signatures and resource
// bindings. Anything else given as bytecode is refused, as Direct3D refuses bytes that are not DXBC.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spirv_module.h"

namespace winsim {

enum class ShaderStage : std::uint32_t { kVertex = 1, kPixel = 2 };

struct ShaderBytecode {
  ShaderStage stage = ShaderStage::kVertex;
  std::string entry_point;
  std::vector<std::uint32_t> spirv;  // without semantic decorations
  spirv::Reflection reflection;
};

std::vector<std::uint8_t> Serialize(const ShaderBytecode& bytecode);
// Nothing when the bytes are not bytecode that Serialize wrote.
std::optional<ShaderBytecode> Deserialize(const void* data, std::size_t size);

}  // namespace winsim
