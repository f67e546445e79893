/*
 * Writes a ShaderBytecode as a flat stream of 32-bit words and reads it back. Writer and Reader
 * hold the encoding of words and length-prefixed text. Serialize emits magic, version, stage,
 * entry point, input and output variables, resources and SPIR-V words in that order, and
 * Deserialize reads the same order back. Every Reader read returns nothing once the words run out.
 * Deserialize refuses an unknown stage or resource kind, words left over, or SPIR-V that
 * ForEachInstruction does not accept.
 */
#include "shader_bytecode.h"

#include <cstring>
#include <span>

namespace winsim {
namespace {

constexpr std::uint32_t kMagic = 0x56505351;  // "QSPV"
constexpr std::uint32_t kVersion = 1;

class Writer {
 public:
  void Word(std::uint32_t word) { words_.push_back(word); }
  // Writes a length word and then the bytes, zero-padded to whole words, with no terminator.
  // "VSMain" (6 bytes) takes the length word plus 2 words.
  void Text(const std::string& text) {
    Word(static_cast<std::uint32_t>(text.size()));
    const std::size_t at = words_.size();
    words_.resize(at + (text.size() + 3) / 4);
    std::memcpy(words_.data() + at, text.data(), text.size());
  }
  std::vector<std::uint8_t> Bytes() const {
    // The bytes keep the host's byte order of each word.
    std::vector<std::uint8_t> bytes(words_.size() * 4);
    std::memcpy(bytes.data(), words_.data(), bytes.size());
    return bytes;
  }

 private:
  std::vector<std::uint32_t> words_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint32_t> words) : words_(words) {}
  std::optional<std::uint32_t> Word() {
    if (at_ >= words_.size()) return std::nullopt;
    return words_[at_++];
  }
  std::optional<std::string> Text() {
    const auto length = Word();
    if (!length) return std::nullopt;
    // Widening to size_t keeps the +3 from wrapping. In 32-bit arithmetic a length of 0xFFFFFFFF
    // would round up to 0 words.
    const std::size_t count = (std::size_t{*length} + 3) / 4;
    // Checked before memcpy so that the padded text lies within the remaining words.
    if (count > words_.size() - at_) return std::nullopt;
    std::string text(*length, '\0');
    std::memcpy(text.data(), words_.data() + at_, *length);
    at_ += count;
    return text;
  }
  // A count of items of at least `words_each` words that the rest can hold.
  std::optional<std::uint32_t> Count(std::size_t words_each) {
    const auto count = Word();
    // Dividing the rest instead of multiplying the count cannot overflow. With 10 words left and 4
    // per item, at most 2 are allowed.
    if (!count || *count > (words_.size() - at_) / words_each) return std::nullopt;
    return count;
  }
  bool AtEnd() const { return at_ == words_.size(); }

 private:
  std::span<const std::uint32_t> words_;
  std::size_t at_ = 0;
};

void WriteVariables(Writer& writer, const std::vector<spirv::StageVariable>& variables) {
  writer.Word(static_cast<std::uint32_t>(variables.size()));
  for (const spirv::StageVariable& variable : variables) {
    writer.Text(variable.semantic);
    writer.Word(variable.location);
  }
}

bool ReadVariables(Reader& reader, std::vector<spirv::StageVariable>& variables) {
  // Each variable takes at least 2 words: the length word of an empty semantic plus the location.
  const auto count = reader.Count(2);
  if (!count) return false;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto semantic = reader.Text();
    const auto location = reader.Word();
    if (!semantic || !location) return false;
    variables.push_back({std::move(*semantic), *location});
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> Serialize(const ShaderBytecode& bytecode) {
  Writer writer;
  writer.Word(kMagic);
  writer.Word(kVersion);
  writer.Word(static_cast<std::uint32_t>(bytecode.stage));
  writer.Text(bytecode.entry_point);
  WriteVariables(writer, bytecode.reflection.inputs);
  WriteVariables(writer, bytecode.reflection.outputs);
  writer.Word(static_cast<std::uint32_t>(bytecode.reflection.resources.size()));
  for (const spirv::Resource& resource : bytecode.reflection.resources) {
    writer.Word(static_cast<std::uint32_t>(resource.kind));
    writer.Word(resource.binding);
    writer.Word(resource.arrayed ? 1 : 0);
    writer.Word(resource.byte_size);
  }
  writer.Word(static_cast<std::uint32_t>(bytecode.spirv.size()));
  for (const std::uint32_t word : bytecode.spirv) writer.Word(word);
  return writer.Bytes();
}

std::optional<ShaderBytecode> Deserialize(const void* data, std::size_t size) {
  // The bytes are copied into a word vector, so data need not be 4-byte aligned, but its size must
  // be a multiple of 4.
  if (data == nullptr || size % 4 != 0) return std::nullopt;
  std::vector<std::uint32_t> words(size / 4);
  std::memcpy(words.data(), data, size);
  Reader reader(words);
  // When the input is too short, Word() returns nothing, which compares unequal to kMagic, so the
  // input is refused.
  if (reader.Word() != kMagic || reader.Word() != kVersion) return std::nullopt;
  ShaderBytecode bytecode;
  const auto stage = reader.Word();
  if (stage != static_cast<std::uint32_t>(ShaderStage::kVertex) &&
      stage != static_cast<std::uint32_t>(ShaderStage::kPixel)) {
    return std::nullopt;
  }
  bytecode.stage = static_cast<ShaderStage>(*stage);
  auto entry_point = reader.Text();
  if (!entry_point) return std::nullopt;
  bytecode.entry_point = std::move(*entry_point);
  if (!ReadVariables(reader, bytecode.reflection.inputs) ||
      !ReadVariables(reader, bytecode.reflection.outputs))
    return std::nullopt;
  // Count(4) guarantees that all four words of each resource remain, so the dereferences below
  // always have values.
  const auto resources = reader.Count(4);
  if (!resources) return std::nullopt;
  for (std::uint32_t i = 0; i < *resources; ++i) {
    const auto kind = reader.Word();
    const auto binding = reader.Word();
    const auto arrayed = reader.Word();
    const auto byte_size = reader.Word();
    // Kinds numbered above kConstantBuffer are refused before the cast.
    if (*kind > static_cast<std::uint32_t>(spirv::ResourceKind::kConstantBuffer)) return std::nullopt;
    bytecode.reflection.resources.push_back({.kind = static_cast<spirv::ResourceKind>(*kind),
                                             .binding = *binding,
                                             .arrayed = *arrayed != 0,
                                             .byte_size = *byte_size});
  }
  // Count(1) guarantees one word per SPIR-V word, so each Word() in the loop has a value.
  const auto spirv_words = reader.Count(1);
  if (!spirv_words) return std::nullopt;
  for (std::uint32_t i = 0; i < *spirv_words; ++i) bytecode.spirv.push_back(*reader.Word());
  // The stream must end exactly after the SPIR-V, and the SPIR-V must walk cleanly as
  // instructions.
  if (!reader.AtEnd() || !spirv::ForEachInstruction(bytecode.spirv, [](const auto&, std::size_t) {}))
    return std::nullopt;
  return bytecode;
}

}  // namespace winsim
