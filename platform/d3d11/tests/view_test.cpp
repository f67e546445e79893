// Which view formats Direct3D 11 allows on which textures: the video formats only through their planes'
// formats, every other format only through its own.

#include <gtest/gtest.h>

#include <ostream>

#include "d3d11_test_support.h"
#include "platform/d3d11.h"

namespace {

using namespace d3d11_testing;

enum class ViewKind { kShaderResource, kRenderTarget };

struct ViewCase {
  const char* name;
  DXGI_FORMAT texture_format;
  UINT array_size;
  UINT bind_flags;
  ViewKind kind;
  bool default_view;  // no description
  DXGI_FORMAT view_format;
  UINT first_slice;  // of a Texture2DArray view of one slice when the texture is an array
  HRESULT expected;
};

// Cases print as their names in test output.
void PrintTo(const ViewCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr UINT kBoth = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
constexpr auto kSrv = ViewKind::kShaderResource;
constexpr auto kRtv = ViewKind::kRenderTarget;

const ViewCase kViewCases[] = {
    {"Nv12LumaPlane", DXGI_FORMAT_NV12, 1, kBoth, kRtv, false, DXGI_FORMAT_R8_UNORM, 0, S_OK},
    {"Nv12LumaPlaneAsIntegers", DXGI_FORMAT_NV12, 1, kBoth, kSrv, false, DXGI_FORMAT_R8_UINT, 0, S_OK},
    {"Nv12ChromaPlane", DXGI_FORMAT_NV12, 1, kBoth, kRtv, false, DXGI_FORMAT_R8G8_UNORM, 0, S_OK},
    {"Nv12ChromaPlaneRead", DXGI_FORMAT_NV12, 1, kBoth, kSrv, false, DXGI_FORMAT_R8G8_UNORM, 0, S_OK},
    {"Nv12InAPlaneFormatOfP010", DXGI_FORMAT_NV12, 1, kBoth, kRtv, false, DXGI_FORMAT_R16_UNORM, 0,
     E_INVALIDARG},
    {"Nv12WithoutADescription", DXGI_FORMAT_NV12, 1, kBoth, kRtv, true, DXGI_FORMAT_UNKNOWN, 0, E_INVALIDARG},
    {"Nv12ReadWithoutTheShaderResourceBind", DXGI_FORMAT_NV12, 1, D3D11_BIND_RENDER_TARGET, kSrv, false,
     DXGI_FORMAT_R8_UNORM, 0, E_INVALIDARG},
    {"P010LumaPlane", DXGI_FORMAT_P010, 1, kBoth, kRtv, false, DXGI_FORMAT_R16_UNORM, 0, S_OK},
    {"P010ChromaPlane", DXGI_FORMAT_P010, 1, kBoth, kRtv, false, DXGI_FORMAT_R16G16_UNORM, 0, S_OK},
    {"P010ChromaPlaneAsIntegers", DXGI_FORMAT_P010, 1, kBoth, kSrv, false, DXGI_FORMAT_R16G16_UINT, 0, S_OK},
    {"P010InAPlaneFormatOfNv12", DXGI_FORMAT_P010, 1, kBoth, kRtv, false, DXGI_FORMAT_R8G8_UNORM, 0,
     E_INVALIDARG},
    {"Y410AsIntegers", DXGI_FORMAT_Y410, 1, kBoth, kRtv, false, DXGI_FORMAT_R10G10B10A2_UINT, 0, S_OK},
    {"Y410Normalised", DXGI_FORMAT_Y410, 1, kBoth, kSrv, false, DXGI_FORMAT_R10G10B10A2_UNORM, 0, S_OK},
    {"Y410AsEightBitComponents", DXGI_FORMAT_Y410, 1, kBoth, kRtv, false, DXGI_FORMAT_R8G8B8A8_UNORM, 0,
     E_INVALIDARG},
    {"Fp16WithoutADescription", DXGI_FORMAT_R16G16B16A16_FLOAT, 1, kBoth, kSrv, true, DXGI_FORMAT_UNKNOWN, 0,
     S_OK},
    {"Fp16InAnotherFormat", DXGI_FORMAT_R16G16B16A16_FLOAT, 1, kBoth, kSrv, false, DXGI_FORMAT_B8G8R8A8_UNORM,
     0, E_INVALIDARG},
    {"BgraWithoutTheRenderTargetBind", DXGI_FORMAT_B8G8R8A8_UNORM, 1, D3D11_BIND_SHADER_RESOURCE, kRtv, true,
     DXGI_FORMAT_UNKNOWN, 0, E_INVALIDARG},
    {"BgraAsSrgbOfATypedTexture", DXGI_FORMAT_B8G8R8A8_UNORM, 1, kBoth, kRtv, false,
     DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 0, E_INVALIDARG},
    {"LastSliceOfAnArray", DXGI_FORMAT_R16_UINT, 3, kBoth, kRtv, false, DXGI_FORMAT_R16_UINT, 2, S_OK},
    {"SliceBeyondAnArray", DXGI_FORMAT_R16_UINT, 3, kBoth, kRtv, false, DXGI_FORMAT_R16_UINT, 3,
     E_INVALIDARG},
    {"IntegerArrayAsNormalised", DXGI_FORMAT_R16_UINT, 3, kBoth, kSrv, false, DXGI_FORMAT_R16_UNORM, 0,
     E_INVALIDARG},
};

class ViewFormats : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewFormats, AreThoseDirect3DAllowsOnTheTexture) {
  const ViewCase& c = GetParam();
  const ComPtr<ID3D11Device> device = CreateHardwareDevice();
  if (!device) GTEST_SKIP() << kNeedsDevice;
  D3D11_TEXTURE2D_DESC desc = TextureDesc(64, 32, c.texture_format);
  desc.ArraySize = c.array_size;
  desc.BindFlags = c.bind_flags;
  ComPtr<ID3D11Texture2D> texture;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);

  HRESULT hr = E_FAIL;
  if (c.kind == ViewKind::kShaderResource) {
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = c.view_format;
    if (c.array_size == 1) {
      view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
      view.Texture2D = {0, 1};
    } else {
      view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
      view.Texture2DArray = {0, 1, c.first_slice, 1};
    }
    ComPtr<ID3D11ShaderResourceView> created;
    hr = device->CreateShaderResourceView(texture.Get(), c.default_view ? nullptr : &view,
                                          created.GetAddressOf());
    EXPECT_EQ(created != nullptr, SUCCEEDED(hr));
    if (created) {
      D3D11_SHADER_RESOURCE_VIEW_DESC reported{};
      created->GetDesc(&reported);
      EXPECT_EQ(reported.Format, c.default_view ? c.texture_format : c.view_format);
    }
  } else {
    D3D11_RENDER_TARGET_VIEW_DESC view{};
    view.Format = c.view_format;
    if (c.array_size == 1) {
      view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    } else {
      view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
      view.Texture2DArray = {0, c.first_slice, 1};
    }
    ComPtr<ID3D11RenderTargetView> created;
    hr = device->CreateRenderTargetView(texture.Get(), c.default_view ? nullptr : &view,
                                        created.GetAddressOf());
    EXPECT_EQ(created != nullptr, SUCCEEDED(hr));
    if (created) {
      ComPtr<ID3D11Resource> resource;
      created->GetResource(resource.GetAddressOf());
      EXPECT_EQ(resource.Get(), static_cast<ID3D11Resource*>(texture.Get()));
    }
  }
  EXPECT_EQ(hr, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewFormats, ::testing::ValuesIn(kViewCases),
                         [](const ::testing::TestParamInfo<ViewCase>& view) {
                           return std::string(view.param.name);
                         });

}  // namespace
