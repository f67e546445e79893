// D3DCompile of the stand-in: HLSL through glslang's HLSL front end to SPIR-V for Vulkan, wrapped with
// what the device needs to bind it as Direct3D would (shader_bytecode.h).

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "binding_slots.h"
#include "platform/com_object.h"
#include "platform/d3dcompiler.h"
#include "platform/sim/scripted_hresult.h"
#include "shader_bytecode.h"
#include "stand_in_blob.h"

namespace winsim {
namespace {

// Only shader model 4.0, 4.1 and 5.0 vertex and pixel targets have a stage. Anything else, such as
// "cs_5_0", gives nullopt, which D3DCompile turns into an X3501 message and E_FAIL.
std::optional<ShaderStage> StageOfTarget(std::string_view target) {
  if (target == "vs_5_0" || target == "vs_4_1" || target == "vs_4_0") return ShaderStage::kVertex;
  if (target == "ps_5_0" || target == "ps_4_1" || target == "ps_4_0") return ShaderStage::kPixel;
  return std::nullopt;
}

// glslang keeps process-wide tables; set up once and kept for the life of the process.
std::mutex& CompilerMutex() {
  // Function statics are initialised once, thread-safely under C++ rules, so InitializeProcess
  // runs only on the first call. Every Compile holds this mutex, so only one compilation runs at a
  // time.
  static std::mutex mutex;
  static const bool initialised = glslang::InitializeProcess();
  (void)initialised;
  return mutex;
}

// Macros become a preamble of #defines, as the Direct3D compiler defines them before the source.
std::string Preamble(const D3D_SHADER_MACRO* defines) {
  std::string preamble;
  // The walk stops at the first entry with a null Name, and a null Definition becomes an empty
  // one: {{"A","1"},{"B",nullptr},{nullptr,nullptr}} gives "#define A 1\n#define B \n".
  for (; defines != nullptr && defines->Name != nullptr; ++defines) {
    preamble += std::string("#define ") + defines->Name + " " +
                (defines->Definition ? defines->Definition : "") + "\n";
  }
  return preamble;
}

// A missing bytecode means the compilation failed; messages can be non-empty either way, since
// warnings come with a success.
struct Compiled {
  std::optional<ShaderBytecode> bytecode;
  std::string messages;
};

Compiled Compile(std::string_view source, const char* source_name, const std::string& preamble,
                 const char* entry_point, ShaderStage stage) {
  const EShLanguage language = stage == ShaderStage::kVertex ? EShLangVertex : EShLangFragment;
  std::lock_guard lock(CompilerMutex());
  glslang::TShader shader(language);
  const char* text = source.data();
  const int length = static_cast<int>(source.size());
  const char* name = source_name != nullptr ? source_name : "";
  // Lengths are passed explicitly because the caller's source need not end in a nul.
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  shader.setPreamble(preamble.c_str());
  shader.setEntryPoint(entry_point);
  shader.setSourceEntryPoint(entry_point);
  shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
  // The semantics decorate the stage's inputs and outputs, so that the draw can link them by semantic
  // as Direct3D does, not by the order of declaration.
  shader.setEnvTargetHlslFunctionality1();
  shader.setHlslIoMapping(true);
  shader.setAutoMapBindings(true);
  shader.setAutoMapLocations(true);
  const std::uint32_t stage_base = StageBindingBase(stage);
  // Each register kind is shifted by its stage base plus its kind base. A pixel shader's t3 lands
  // at binding 0+32+3=35 and a vertex shader's b2 at 256+0+2=258; SlotOf subtracts the same bases
  // to get back 3 and 2.
  shader.setShiftBinding(glslang::EResUbo, stage_base + kConstantBufferBindingBase);
  shader.setShiftBinding(glslang::EResSampler, stage_base + kSamplerBindingBase);
  shader.setShiftBinding(glslang::EResTexture, stage_base + kTextureBindingBase);
  const auto messages =
      static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);
  Compiled compiled;
  // A parse failure returns with only the shader's log, before linking.
  if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
    compiled.messages = shader.getInfoLog();
    return compiled;
  }
  glslang::TProgram program;
  program.addShader(&shader);
  // mapIO is what assigns the shifted bindings and the locations, so its failure is reported with
  // both logs, like a link failure.
  if (!program.link(messages) || !program.mapIO()) {
    compiled.messages = std::string(shader.getInfoLog()) + program.getInfoLog();
    return compiled;
  }
  std::vector<std::uint32_t> spirv;
  spv::SpvBuildLogger logger;
  glslang::SpvOptions options;
  glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &options);
  compiled.messages = std::string(shader.getInfoLog()) + logger.getAllMessages();
  // A reflection failure is reported in the compiler's "name: error:" form, with "memory" for
  // unnamed source, and leaves the bytecode empty so D3DCompile fails.
  auto reflection = spirv::Reflect(spirv);
  if (!reflection) {
    compiled.messages +=
        std::string(name[0] != '\0' ? name : "memory") + ": error: " + reflection.error() + "\n";
    return compiled;
  }
  // The reflection comes from the module as compiled; the stored SPIR-V is what
  // spirv::WithoutSemantics makes of it.
  compiled.bytecode = ShaderBytecode{.stage = stage,
                                     .entry_point = entry_point,
                                     .spirv = spirv::WithoutSemantics(spirv),
                                     .reflection = std::move(*reflection)};
  return compiled;
}

ID3DBlob* MakeBlob(std::vector<std::uint8_t> bytes) {
  return quorv::com::Make<StandInBlob>(std::move(bytes)).Detach();
}

// The compiler's messages as Direct3D hands them out: one nul-terminated text.
ID3DBlob* MakeTextBlob(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // The size includes the terminating nul, so the blob's pointer reads as a C string.
  bytes.push_back(0);
  return MakeBlob(std::move(bytes));
}

}  // namespace
}  // namespace winsim

HRESULT D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName, const D3D_SHADER_MACRO* pDefines,
                   ID3DInclude* /*pInclude*/, LPCSTR pEntrypoint, LPCSTR pTarget, UINT /*Flags1*/,
                   UINT /*Flags2*/, ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs) {
  // Both out-pointers are cleared before any check, so every failure path leaves them null.
  if (ppCode != nullptr) *ppCode = nullptr;
  if (ppErrorMsgs != nullptr) *ppErrorMsgs = nullptr;
  const std::string entry = pEntrypoint != nullptr ? pEntrypoint : "";
  const std::string target = pTarget != nullptr ? pTarget : "";
  // The entry point and target go to the script as detail, so a test can fail one compilation by
  // them. This check comes before the argument checks, so a scripted failure wins even when the
  // arguments are invalid.
  if (const HRESULT hr = winsim::detail::ScriptedHResult("D3DCompile", winsim::kAnyTarget,
                                                         "entry=" + entry + " target=" + target);
      FAILED(hr)) {
    return hr;
  }
  if (pSrcData == nullptr || ppCode == nullptr || pEntrypoint == nullptr || pTarget == nullptr)
    return E_INVALIDARG;
  const std::optional<winsim::ShaderStage> stage = winsim::StageOfTarget(target);
  if (!stage) {
    if (ppErrorMsgs != nullptr)
      *ppErrorMsgs = winsim::MakeTextBlob("error X3501: invalid target '" + target + "'\n");
    return E_FAIL;
  }
  const winsim::Compiled compiled =
      winsim::Compile(std::string_view(static_cast<const char*>(pSrcData), SrcDataSize), pSourceName,
                      winsim::Preamble(pDefines), pEntrypoint, *stage);
  // Messages are handed out on success too, so warnings reach the caller; on failure the log comes
  // with E_FAIL and no code.
  if (ppErrorMsgs != nullptr && !compiled.messages.empty())
    *ppErrorMsgs = winsim::MakeTextBlob(compiled.messages);
  if (!compiled.bytecode) return E_FAIL;
  *ppCode = winsim::MakeBlob(winsim::Serialize(*compiled.bytecode));
  return S_OK;
}
