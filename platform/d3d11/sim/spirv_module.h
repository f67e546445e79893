#pragma once

// What the stand-in reads from, and changes in, the SPIR-V that its HLSL compiler makes: the stage's
// inputs and outputs by HLSL semantic, its resources by binding, and the constant buffer layouts.

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace winsim::spirv {

// SPIR-V's numbers for what we read, from its published grammar.
namespace op {
inline constexpr std::uint32_t kName = 5, kMemberName = 6, kExtension = 10, kEntryPoint = 15;
inline constexpr std::uint32_t kTypeInt = 21, kTypeFloat = 22, kTypeVector = 23, kTypeMatrix = 24;
inline constexpr std::uint32_t kTypeImage = 25, kTypeSampler = 26, kTypeArray = 28, kTypeStruct = 30;
inline constexpr std::uint32_t kTypePointer = 32, kConstant = 43, kVariable = 59;
inline constexpr std::uint32_t kDecorate = 71, kMemberDecorate = 72, kDecorateId = 332;
inline constexpr std::uint32_t kDecorateString = 5632, kMemberDecorateString = 5633;
}  // namespace op
namespace decoration {
inline constexpr std::uint32_t kBlock = 2, kRowMajor = 4, kArrayStride = 6, kMatrixStride = 7;
inline constexpr std::uint32_t kBuiltIn = 11, kLocation = 30, kBinding = 33, kOffset = 35;
inline constexpr std::uint32_t kUserSemantic = 5635;
}  // namespace decoration
namespace storage {
inline constexpr std::uint32_t kUniformConstant = 0, kInput = 1, kUniform = 2, kOutput = 3;
}  // namespace storage

// One instruction: its opcode and its operands (the words after the first).
struct Instruction {
  std::uint32_t opcode;
  std::span<const std::uint32_t> operands;
};

// Calls `visit(instruction, word offset)` for every instruction; false when the words are not a module.
template <class Visit>
bool ForEachInstruction(std::span<const std::uint32_t> words, Visit visit) {
  constexpr std::size_t kHeaderWords = 5;
  constexpr std::uint32_t kMagic = 0x07230203;
  if (words.size() < kHeaderWords || words[0] != kMagic) return false;
  for (std::size_t at = kHeaderWords; at < words.size();) {
    const std::uint32_t count = words[at] >> 16;
    if (count == 0 || at + count > words.size()) return false;
    visit(Instruction{words[at] & 0xffff, words.subspan(at + 1, count - 1)}, at);
    at += count;
  }
  return true;
}

// A literal string operand, as SPIR-V packs it: UTF-8, nul-terminated, four bytes a word.
std::string LiteralString(std::span<const std::uint32_t> words);

// A stage input or output that is not a system value, by the semantic it was declared with.
struct StageVariable {
  std::string semantic;
  std::uint32_t location = 0;
};

enum class ResourceKind : std::uint32_t { kTexture, kSampler, kConstantBuffer };

struct Resource {
  ResourceKind kind = ResourceKind::kTexture;
  std::uint32_t binding = 0;
  bool arrayed = false;         // a Texture2DArray
  std::uint32_t byte_size = 0;  // a constant buffer's size in Direct3D's packing
};

struct Reflection {
  std::vector<StageVariable> inputs;
  std::vector<StageVariable> outputs;
  std::vector<Resource> resources;
};

// Reads a module the HLSL compiler made with semantic decorations. Fails, saying why, when a constant
// buffer lies differently in memory than Direct3D would pack it, since the bytes our code writes would
// then reach the wrong members.
std::expected<Reflection, std::string> Reflect(std::span<const std::uint32_t> words);

// The module without the HLSL semantic decorations and the extensions they need, which the driver need
// not know; what they said is kept in the Reflection.
std::vector<std::uint32_t> WithoutSemantics(std::span<const std::uint32_t> words);

// The module with its stage inputs moved from one location to another (`moves`: old to new location).
std::vector<std::uint32_t> WithInputLocations(std::span<const std::uint32_t> words,
                                              const std::map<std::uint32_t, std::uint32_t>& moves);

}  // namespace winsim::spirv
