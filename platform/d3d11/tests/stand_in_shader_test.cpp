// What only the stand-in does with shaders: refuse a constant buffer that glslang lays out differently
// from Direct3D, unbind what is released, and lose a scripted draw.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "d3d11_test_support.h"
#include "platform/d3d11.h"
#include "platform/d3dcompiler.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"

namespace {

using Microsoft::WRL::ComPtr;

// Direct3D puts `gain` right after the last array element, in the same register (byte 24); glslang
// starts it after the whole array's registers (byte 32). Writing the buffer in Direct3D's layout would
// then feed the shader the wrong bytes, so the compile fails and says where the member went.
TEST(StandInCompile, RefusesConstantBuffersLaidOutUnlikeDirect3D) {
  struct Case {
    const char* name;
    const char* constants;
    const char* message;  // empty: compiles
  };
  // Worked layouts: with packoffset, c1.z is register 1 at byte 16 plus 8 for z, which is byte 24.
  // In the packed-vectors case, direction fills bytes 0 to 11, gain sits at 12, scale at 16 and
  // bias at 24, and none of them crosses a register. A float3x3 takes three registers whose last
  // holds 12 bytes, so Direct3D puts a following gain at 32 + 12 = 44, while glslang uses 48. With
  // gain first, the matrix starts at 16 and tail at 64.
  const Case cases[] = {
      {"scalar after an array", "float2 offsets[2]; float gain;",
       "gain is at byte 32 in SPIR-V but at byte 24"},
      {"placed with packoffset", "float2 offsets[2] : packoffset(c0); float gain : packoffset(c1.z);", ""},
      {"whole registers", "float4 offsets[2]; float4 gain;", ""},
      {"vectors packed into registers", "float3 direction; float gain; float2 scale; float2 bias;", ""},
      {"scalar after a matrix's last column", "float3x3 rotation; float gain;",
       "gain is at byte 48 in SPIR-V but at byte 44"},
      {"matrix between whole registers", "float gain; float3x3 rotation; float4 tail;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The members are wrapped in one cbuffer at b0, together with a pixel shader that returns
    // gain.
    const std::string source = std::string("cbuffer Params : register(b0) {") + c.constants +
                               "};\nfloat4 ps_main() : SV_Target { return gain; }\n";
    const d3d11_testing::Compiled compiled =
        d3d11_testing::Compile(source, "ps_main", "ps_5_0", "constants.hlsl");
    if (std::strlen(c.message) == 0) {
      EXPECT_EQ(compiled.hr, S_OK) << compiled.messages;
    } else {
      EXPECT_EQ(compiled.hr, E_FAIL);
      EXPECT_FALSE(compiled.code);
      // The message names the file passed to Compile and the buffer before the detail about the
      // member.
      EXPECT_NE(compiled.messages.find("constants.hlsl: error: constant buffer Params: "), std::string::npos)
          << compiled.messages;
      EXPECT_NE(compiled.messages.find(c.message), std::string::npos) << compiled.messages;
    }
  }
}

// Fixture that builds a device, its immediate context, a vertex and a pixel shader, and a 4 by 4
// BGRA render target with a view; each test binds them and reads the target back.
class StandInDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{});
    device_ = winsim::CreateStandInDevice();
    device_->GetImmediateContext(context_.GetAddressOf());
    // SV_VertexID 0, 1 and 2 give p = (0,0), (2,0) and (0,2), which map to clip (-1,1), (3,1) and
    // (-1,-3): one triangle that covers the whole viewport, so three vertices fill every pixel.
    constexpr char kSource[] = R"(
float4 vs_main(uint id : SV_VertexID) : SV_Position {
  float2 p = float2((id << 1) & 2, id & 2);
  return float4(p.x * 2 - 1, p.y * -2 + 1, 0, 1);
}
float4 ps_main() : SV_Target { return float4(1, 0.5, 0.25, 1); }
)";
    for (const char* entry : {"vs_main", "ps_main"}) {
      ComPtr<ID3DBlob> code;
      // sizeof counts the terminating null, which the length leaves out; the profile follows the
      // first letter of the entry point.
      ASSERT_EQ(D3DCompile(kSource, sizeof(kSource) - 1, nullptr, nullptr, nullptr, entry,
                           entry[0] == 'v' ? "vs_5_0" : "ps_5_0", 0, 0, code.GetAddressOf(), nullptr),
                S_OK);
      if (entry[0] == 'v') {
        ASSERT_EQ(device_->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                              vertex_shader_.GetAddressOf()),
                  S_OK);
      } else {
        ASSERT_EQ(device_->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                             pixel_shader_.GetAddressOf()),
                  S_OK);
      }
    }
    D3D11_TEXTURE2D_DESC desc = d3d11_testing::TextureDesc(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM);
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, target_.GetAddressOf()), S_OK);
    ASSERT_EQ(device_->CreateRenderTargetView(target_.Get(), nullptr, view_.GetAddressOf()), S_OK);
  }
  // Scripts are cleared first. Objects are released in reverse order of making, with the device
  // last, so the count checks that everything made on it is gone.
  void TearDown() override {
    winsim::ClearCallScripts();
    view_.Reset();
    target_.Reset();
    pixel_shader_.Reset();
    vertex_shader_.Reset();
    context_.Reset();
    device_.Reset();
    EXPECT_EQ(winsim::CountLiveD3D11Objects(), winsim::D3D11LiveObjects{}) << "something leaked";
  }
  void BindAndDraw() {
    const D3D11_VIEWPORT viewport{0, 0, 4, 4, 0, 1};
    ID3D11RenderTargetView* const views[] = {view_.Get()};
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context_->VSSetShader(vertex_shader_.Get(), nullptr, 0);
    context_->PSSetShader(pixel_shader_.Get(), nullptr, 0);
    context_->OMSetRenderTargets(1, views, nullptr);
    context_->RSSetViewports(1, &viewport);
    context_->Draw(3, 0);
  }
  // The pixel shader's colour (1, 0.5, 0.25, 1) stored as B8G8R8A8_UNORM puts 0.25 * 255, rounded
  // to 64, in byte 0 and 255 in byte 2. An all-zero target means nothing was drawn; otherwise only
  // the first pixel's bytes are checked.
  bool Drawn() {
    const std::vector<std::uint8_t> pixels = winsim::ReadTexturePixels(target_.Get());
    return pixels == std::vector<std::uint8_t>(4 * 4 * 4, 0) ? false : pixels[0] == 64 && pixels[2] == 255;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11VertexShader> vertex_shader_;
  ComPtr<ID3D11PixelShader> pixel_shader_;
  ComPtr<ID3D11Texture2D> target_;
  ComPtr<ID3D11RenderTargetView> view_;
};

TEST_F(StandInDraw, AScriptedDrawDrawsNothing) {
  // With no target given, the first Draw is lost; the direct Draw after it, with the bindings
  // still in place, draws.
  winsim::FailCall("ID3D11DeviceContext::Draw", static_cast<std::uint32_t>(E_FAIL));
  BindAndDraw();
  EXPECT_FALSE(Drawn());
  context_->Draw(3, 0);
  EXPECT_TRUE(Drawn());
}

// The context holds what is bound without keeping the device alive, so a device released with objects
// still bound goes with everything made on it, as Direct3D's does.
TEST_F(StandInDraw, ReleasedObjectsLeaveThePipelineAndTheDeviceGoesWithTheLast) {
  BindAndDraw();
  EXPECT_TRUE(Drawn());
  const std::vector<std::uint8_t> blank(4 * 4 * 4, 0);
  // Clears the target so that the next read shows only what the following draw did.
  winsim::WriteTexturePixels(target_.Get(), blank.data(), 16);
  // Dropping the last reference to the pixel shader unbinds it from the context, so this draw has
  // no pixel shader and must leave the target blank.
  pixel_shader_.Reset();
  context_->Draw(3, 0);
  EXPECT_FALSE(Drawn()) << "a draw without a pixel shader drew";
  // The view is still held by view_ and still bound, so it stays live until TearDown.
  EXPECT_GT(winsim::CountLiveD3D11Objects().views, 0);
}

}  // namespace
