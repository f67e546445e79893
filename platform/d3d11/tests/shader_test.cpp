// Compiling HLSL at run time and making shaders of what the compiler gives, as the converters do.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compile_test_support.h"
#include "platform/d3d11.h"

namespace {

using namespace d3d11_testing;

// Two entry points: vs_main for vs_5_0 and ps_main for ps_5_0. The failing cases reuse this source
// with an entry point it does not have.
constexpr char kSource[] = R"(
float4 vs_main(uint id : SV_VertexID) : SV_Position {
  return float4(id & 1, id >> 1, 0, 1);
}
float4 ps_main(float4 position : SV_Position) : SV_Target {
  return float4(position.xy / 64, 0, 1);
}
)";

TEST(Compile, GivesCodeOrFailsWithTheCompilersMessages) {
  struct Case {
    const char* name;
    const char* source;
    const char* entry;
    const char* target;
    bool compiles;
  };
  // The failing cases cover an unknown entry point, a syntax error and an undeclared name. Each
  // must give E_FAIL, no code and some message.
  const Case cases[] = {
      {"vertex shader", kSource, "vs_main", "vs_5_0", true},
      {"pixel shader", kSource, "ps_main", "ps_5_0", true},
      {"missing entry point", kSource, "main", "ps_5_0", false},
      {"syntax error", "float4 ps_main( : SV_Target { return 0; }", "ps_main", "ps_5_0", false},
      {"undeclared name", "float4 ps_main() : SV_Target { return colour; }", "ps_main", "ps_5_0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Compiled compiled = Compile(c.source, c.entry, c.target);
    if (c.compiles) {
      EXPECT_EQ(compiled.hr, S_OK) << compiled.messages;
      ASSERT_TRUE(compiled.code);
      // A blob with content is required, not just S_OK.
      EXPECT_GT(compiled.code->GetBufferSize(), 0u);
    } else {
      EXPECT_EQ(compiled.hr, E_FAIL);
      EXPECT_FALSE(compiled.code);
      EXPECT_FALSE(compiled.messages.empty());
    }
  }
}

TEST(CreateShader, TakesOnlyCodeCompiledForItsStage) {
  const ComPtr<ID3D11Device> device = CreateHardwareDevice();
  if (!device) GTEST_SKIP() << kNeedsDevice;
  const Compiled vertex = Compile(kSource, "vs_main", "vs_5_0");
  const Compiled pixel = Compile(kSource, "ps_main", "ps_5_0");
  ASSERT_TRUE(vertex.code && pixel.code);
  // A 64-byte buffer holding text followed by zero bytes, which is not compiled shader code.
  const char garbage[64] = "not shader code";

  ComPtr<ID3D11VertexShader> vertex_shader;
  ComPtr<ID3D11PixelShader> pixel_shader;
  EXPECT_EQ(device->CreateVertexShader(vertex.code->GetBufferPointer(), vertex.code->GetBufferSize(), nullptr,
                                       vertex_shader.GetAddressOf()),
            S_OK);
  EXPECT_EQ(device->CreatePixelShader(pixel.code->GetBufferPointer(), pixel.code->GetBufferSize(), nullptr,
                                      pixel_shader.GetAddressOf()),
            S_OK);
  EXPECT_TRUE(vertex_shader && pixel_shader);

  ComPtr<ID3D11PixelShader> refused;
  // Code compiled for vs_5_0 is refused by CreatePixelShader.
  EXPECT_EQ(device->CreatePixelShader(vertex.code->GetBufferPointer(), vertex.code->GetBufferSize(), nullptr,
                                      refused.GetAddressOf()),
            E_INVALIDARG);
  EXPECT_EQ(device->CreatePixelShader(garbage, sizeof(garbage), nullptr, refused.GetAddressOf()),
            E_INVALIDARG);
  // After both refusals the out-pointer is still null.
  EXPECT_FALSE(refused);
}

}  // namespace
