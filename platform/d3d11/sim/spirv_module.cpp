#include "spirv_module.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace winsim::spirv {
namespace {

constexpr std::uint32_t kRegisterBytes = 16;

std::uint32_t RoundToRegister(std::uint32_t offset) {
  // Rounds up to a multiple of 16: 0 gives 0, 24 gives 32, and 32 stays 32.
  return (offset + kRegisterBytes - 1) / kRegisterBytes * kRegisterBytes;
}

// The declarations of one module, by result id.
struct Module {
  // The instruction's operands with the result id at index 0. For OpTypeVector that is [id,
  // component type, count], and for OpTypePointer it is [id, storage, pointee].
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> types;  // operands, result id first
  std::unordered_map<std::uint32_t, std::uint32_t> type_opcodes;
  std::unordered_map<std::uint32_t, std::uint32_t> constants;
  std::unordered_map<std::uint32_t, std::string> names;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> member_names;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> decorations;  // (id, decoration)
  // ((struct, member), decoration)
  std::map<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>, std::uint32_t>
      member_decorations;
  // Filled from kDecorateString with kUserSemantic, keyed by variable id.
  std::unordered_map<std::uint32_t, std::string> semantics;
  struct Variable {
    std::uint32_t id;
    std::uint32_t pointer_type;
    std::uint32_t storage;
  };
  std::vector<Variable> variables;

  bool IsType(std::uint32_t id, std::uint32_t opcode) const {
    const auto found = type_opcodes.find(id);
    return found != type_opcodes.end() && found->second == opcode;
  }
  const std::vector<std::uint32_t>& Type(std::uint32_t id) const {
    // Unknown ids read as eight zeros, so indexes up to 7, such as [2] and [4], return 0 instead
    // of running off the end.
    static const std::vector<std::uint32_t> kNone(8, 0);
    const auto found = types.find(id);
    return found != types.end() ? found->second : kNone;
  }
  std::optional<std::uint32_t> Decoration(std::uint32_t id, std::uint32_t decoration) const {
    const auto found = decorations.find({id, decoration});
    if (found == decorations.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::uint32_t> MemberDecoration(std::uint32_t id, std::uint32_t member,
                                                std::uint32_t decoration) const {
    const auto found = member_decorations.find({{id, member}, decoration});
    if (found == member_decorations.end()) return std::nullopt;
    return found->second;
  }
};

// Only the opcodes listed are recorded, and a repeated id or key overwrites the earlier entry. The
// result is empty when ForEachInstruction does not report that it walked every word.
std::optional<Module> Parse(std::span<const std::uint32_t> words) {
  Module module;
  const bool whole = ForEachInstruction(words, [&](const Instruction& in, std::size_t) {
    const auto& w = in.operands;
    switch (in.opcode) {
      case op::kName:
        if (w.size() >= 2) module.names[w[0]] = LiteralString(w.subspan(1));
        break;
      case op::kMemberName:
        if (w.size() >= 3) module.member_names[{w[0], w[1]}] = LiteralString(w.subspan(2));
        break;
      case op::kTypeInt:
      case op::kTypeFloat:
      case op::kTypeVector:
      case op::kTypeMatrix:
      case op::kTypeImage:
      case op::kTypeSampler:
      case op::kTypeArray:
      case op::kTypeStruct:
      case op::kTypePointer:
        if (!w.empty()) {
          module.types[w[0]].assign(w.begin(), w.end());
          module.type_opcodes[w[0]] = in.opcode;
        }
        break;
      case op::kConstant:
        // OpConstant operands are [result type, id, value], so only the first value word is kept.
        if (w.size() >= 3) module.constants[w[1]] = w[2];
        break;
      case op::kVariable:
        // OpVariable operands are [pointer type, id, storage class], which is why w[1] and w[0]
        // are swapped into Variable.
        if (w.size() >= 3) module.variables.push_back({w[1], w[0], w[2]});
        break;
      case op::kDecorate:
        // A decoration without a literal, such as RowMajor or BuiltIn, is stored as 0, so callers
        // test for its presence, not its value.
        if (w.size() >= 2) module.decorations[{w[0], w[1]}] = w.size() >= 3 ? w[2] : 0;
        break;
      case op::kMemberDecorate:
        if (w.size() >= 3) module.member_decorations[{{w[0], w[1]}, w[2]}] = w.size() >= 4 ? w[3] : 0;
        break;
      case op::kDecorateString:
        if (w.size() >= 3 && w[1] == decoration::kUserSemantic)
          module.semantics[w[0]] = LiteralString(w.subspan(2));
        break;
      default:
        break;
    }
  });
  if (!whole) return std::nullopt;
  return module;
}

// Direct3D packs constant buffers in 16-byte registers: a scalar or vector never straddles one, and
// arrays, matrices and structures start on a fresh one, each array element too. glslang lays out HLSL
// vectors that way, but not always arrays and structures; a difference found here would have the
// shader read other bytes than the ones our code wrote for a member.
class PackingCheck {
 public:
  explicit PackingCheck(const Module& module) : module_(module) {}

  // The packed size of a value of type `id` (with the row-major decoration of its member).
  std::uint32_t Size(std::uint32_t id, bool row_major) {
    const std::vector<std::uint32_t>& t = module_.Type(id);
    // The width is in bits, so a 32-bit float gives 4 bytes.
    if (module_.IsType(id, op::kTypeInt) || module_.IsType(id, op::kTypeFloat)) return t[1] / 8;
    if (module_.IsType(id, op::kTypeVector)) return t[2] * Size(t[1], false);
    // Each column or row takes a register, and the last is counted only to its end. Four columns
    // of float3, not row-major, give 16*3 + 12 = 60 bytes, while row-major gives 16*2 + 16 = 48.
    if (module_.IsType(id, op::kTypeMatrix)) {
      const std::uint32_t columns = t[2];
      const std::uint32_t rows = module_.Type(t[1])[2];
      const std::uint32_t registers = row_major ? rows : columns;
      const std::uint32_t per_register = row_major ? columns : rows;
      return kRegisterBytes * (registers - 1) + 4 * per_register;
    }
    // Each element starts a register, and the last counts only its own size. float[3] gives a
    // stride of 16 and a size of 16*2 + 4 = 36. A missing length constant counts as 1.
    if (module_.IsType(id, op::kTypeArray)) {
      const std::uint32_t element = Size(t[1], row_major);
      const auto length = module_.constants.find(t[2]);
      const std::uint32_t count = length != module_.constants.end() ? length->second : 1;
      const std::uint32_t stride = RoundToRegister(element);
      if (const auto declared = module_.Decoration(id, decoration::kArrayStride);
          declared && *declared != stride)
        Fail(Describe(id) + " elements are " + std::to_string(*declared) + " bytes apart in SPIR-V but " +
             std::to_string(stride) + " in Direct3D's packing");
      return stride * (count - 1) + element;
    }
    if (module_.IsType(id, op::kTypeStruct)) return CheckStruct(id);
    // Any other type is sized as one 4-byte scalar.
    return 4;
  }

  // Checks every member's offset and returns where the last one ends.
  std::uint32_t CheckStruct(std::uint32_t id) {
    const std::vector<std::uint32_t>& t = module_.Type(id);
    std::uint32_t offset = 0;
    // t[0] is the struct's own id, so member i has its type at t[i+1].
    for (std::uint32_t member = 0; member + 1 < t.size(); ++member) {
      const std::uint32_t type = t[member + 1];
      const bool row_major = module_.MemberDecoration(id, member, decoration::kRowMajor).has_value();
      const std::uint32_t size = Size(type, row_major);
      const bool own_register = module_.IsType(type, op::kTypeMatrix) ||
                                module_.IsType(type, op::kTypeArray) || module_.IsType(type, op::kTypeStruct);
      // A vector that would straddle a register moves to the next one. float3 at 0 followed by
      // float2 would end at 20, so the float2 goes to 16, while a following float fits at 12.
      if (own_register || offset % kRegisterBytes + size > kRegisterBytes) offset = RoundToRegister(offset);
      // A member with no Offset decoration is taken to be where Direct3D puts it, so it never
      // fails.
      const std::uint32_t actual = module_.MemberDecoration(id, member, decoration::kOffset).value_or(offset);
      if (actual != offset)
        Fail(MemberName(id, member) + " is at byte " + std::to_string(actual) + " in SPIR-V but at byte " +
             std::to_string(offset) + " in Direct3D's packing");
      if (const auto stride = module_.MemberDecoration(id, member, decoration::kMatrixStride);
          stride && *stride != kRegisterBytes)
        Fail(MemberName(id, member) + " has a matrix stride of " + std::to_string(*stride) +
             " bytes, not 16");
      offset += size;
      // After a nested struct the next member starts on a fresh register.
      if (module_.IsType(type, op::kTypeStruct)) offset = RoundToRegister(offset);
    }
    return offset;
  }

  const std::optional<std::string>& failure() const { return failure_; }

 private:
  void Fail(std::string why) {
    // Only the first difference is kept, and checking goes on without stopping.
    if (!failure_) failure_ = std::move(why);
  }
  std::string Describe(std::uint32_t id) const {
    const auto name = module_.names.find(id);
    return name != module_.names.end() && !name->second.empty() ? name->second : "an array";
  }
  std::string MemberName(std::uint32_t id, std::uint32_t member) const {
    const auto name = module_.member_names.find({id, member});
    return name != module_.member_names.end() ? name->second : "member " + std::to_string(member);
  }

  const Module& module_;
  std::optional<std::string> failure_;
};

}  // namespace

std::string LiteralString(std::span<const std::uint32_t> words) {
  std::string text;
  for (const std::uint32_t word : words) {
    for (int byte = 0; byte < 4; ++byte) {
      // Bytes are read low byte first within each word and stop at the first zero byte. Without
      // one, every byte of every word is used.
      const char c = static_cast<char>((word >> (8 * byte)) & 0xff);
      if (c == '\0') return text;
      text.push_back(c);
    }
  }
  return text;
}

std::expected<Reflection, std::string> Reflect(std::span<const std::uint32_t> words) {
  const std::optional<Module> module = Parse(words);
  if (!module) return std::unexpected("not a SPIR-V module");
  Reflection reflection;
  for (const Module::Variable& variable : module->variables) {
    // Index 2 of an OpTypePointer is the pointee type.
    const std::uint32_t pointee = module->Type(variable.pointer_type)[2];
    const std::optional<std::uint32_t> binding = module->Decoration(variable.id, decoration::kBinding);
    switch (variable.storage) {
      case storage::kInput:
      case storage::kOutput: {
        // Built-ins such as positions have no semantic to link and are left out.
        if (module->Decoration(variable.id, decoration::kBuiltIn)) break;
        const auto semantic = module->semantics.find(variable.id);
        StageVariable stage_variable{
            .semantic = semantic != module->semantics.end() ? semantic->second : std::string(),
            .location = module->Decoration(variable.id, decoration::kLocation).value_or(0)};
        (variable.storage == storage::kInput ? reflection.inputs : reflection.outputs)
            .push_back(stage_variable);
        break;
      }
      case storage::kUniformConstant:
        if (module->IsType(pointee, op::kTypeImage)) {
          // Index 4 of an OpTypeImage is its arrayed operand.
          reflection.resources.push_back({.kind = ResourceKind::kTexture,
                                          .binding = binding.value_or(0),
                                          .arrayed = module->Type(pointee)[4] != 0});
        } else if (module->IsType(pointee, op::kTypeSampler)) {
          reflection.resources.push_back({.kind = ResourceKind::kSampler, .binding = binding.value_or(0)});
        } else {
          // Any other uniform-constant variable makes the whole reflection fail.
          return std::unexpected("the stand-in binds single textures and samplers, not arrays of them");
        }
        break;
      case storage::kUniform: {
        // A fresh check for each buffer, so one buffer's failure is not reported against another.
        PackingCheck check(*module);
        const std::uint32_t end = check.CheckStruct(pointee);
        if (check.failure()) {
          const auto name = module->names.find(pointee);
          return std::unexpected(
              "constant buffer " + (name != module->names.end() ? name->second : std::string()) + ": " +
              *check.failure() + "; place the members with packoffset or declare them as float4");
        }
        reflection.resources.push_back({.kind = ResourceKind::kConstantBuffer,
                                        .binding = binding.value_or(0),
                                        .byte_size = RoundToRegister(end)});
        break;
      }
      default:
        break;
    }
  }
  return reflection;
}

std::vector<std::uint32_t> WithoutSemantics(std::span<const std::uint32_t> words) {
  constexpr std::uint32_t kCounterBuffer = 5634;
  // Keeps the 5-word module header, or all the words if there are fewer.
  const std::span<const std::uint32_t> header = words.first(std::min<std::size_t>(words.size(), 5));
  std::vector<std::uint32_t> kept(header.begin(), header.end());
  ForEachInstruction(words, [&](const Instruction& in, std::size_t at) {
    const auto& w = in.operands;
    // Drops the extensions that glslang adds for semantics and counters along with the string
    // decorations and kCounterBuffer decorations they allow. Every other instruction is copied
    // unchanged.
    const bool drop = (in.opcode == op::kExtension && LiteralString(w).starts_with("SPV_GOOGLE_")) ||
                      in.opcode == op::kDecorateString || in.opcode == op::kMemberDecorateString ||
                      (in.opcode == op::kDecorateId && w.size() >= 2 && w[1] == kCounterBuffer);
    if (!drop) {
      // The instruction spans its opcode word plus its operands, starting at at.
      const std::span<const std::uint32_t> instruction = words.subspan(at, 1 + w.size());
      kept.insert(kept.end(), instruction.begin(), instruction.end());
    }
  });
  return kept;
}

std::vector<std::uint32_t> WithInputLocations(std::span<const std::uint32_t> words,
                                              const std::map<std::uint32_t, std::uint32_t>& moves) {
  // The first pass collects the ids of input variables, so that output Locations with the same
  // number are left alone.
  std::set<std::uint32_t> inputs;
  ForEachInstruction(words, [&](const Instruction& in, std::size_t) {
    if (in.opcode == op::kVariable && in.operands.size() >= 3 && in.operands[2] == storage::kInput)
      inputs.insert(in.operands[1]);
  });
  std::vector<std::uint32_t> moved(words.begin(), words.end());
  // The second pass reads from words and writes into moved, so moves that swap locations such as
  // {0: 1, 1: 0} do not chain.
  ForEachInstruction(words, [&](const Instruction& in, std::size_t at) {
    const auto& w = in.operands;
    if (in.opcode != op::kDecorate || w.size() < 3 || w[1] != decoration::kLocation || !inputs.contains(w[0]))
      return;
    // at holds the opcode word, so w[2], the location literal, sits at at + 3. Locations not in
    // moves keep their value.
    if (const auto move = moves.find(w[2]); move != moves.end()) moved[at + 3] = move->second;
  });
  return moved;
}

}  // namespace winsim::spirv
