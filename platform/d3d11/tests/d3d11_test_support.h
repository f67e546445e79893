#pragma once

// What the Direct3D 11 and DXGI tests share, on both builds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d11.h"

namespace d3d11_testing {

using Microsoft::WRL::ComPtr;

// Wine without a display, as the Windows build's tests run, has no DXGI at all (DXGI_ERROR_UNSUPPORTED) and
// no adapter to make a device on; those cases skip there.
inline constexpr const char* kNeedsDxgi = "this machine has no DXGI (Wine without a display)";
inline constexpr const char* kNeedsDevice = "this machine has no Direct3D 11 hardware device";

// Empty when the machine has no DXGI.
inline ComPtr<IDXGIFactory1> CreateFactory() {
  ComPtr<IDXGIFactory1> factory;
  if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(factory.GetAddressOf())))) factory.Reset();
  return factory;
}

// What `enumerate(index, &item)` hands out from index 0 on; the enumeration must end with
// DXGI_ERROR_NOT_FOUND.
template <class Interface, class Enumerate>
std::vector<ComPtr<Interface>> EnumerateUntilNotFound(Enumerate enumerate) {
  std::vector<ComPtr<Interface>> items;
  for (UINT i = 0;; ++i) {
    ComPtr<Interface> item;
    const HRESULT hr = enumerate(i, item.GetAddressOf());
    if (FAILED(hr)) {
      EXPECT_EQ(hr, DXGI_ERROR_NOT_FOUND) << "item " << i;
      return items;
    }
    items.push_back(item);
  }
}

// Every adapter in DXGI's order.
inline std::vector<ComPtr<IDXGIAdapter1>> EnumerateAdapters(IDXGIFactory1* factory) {
  return EnumerateUntilNotFound<IDXGIAdapter1>(
      [factory](UINT i, IDXGIAdapter1** adapter) { return factory->EnumAdapters1(i, adapter); });
}

inline std::vector<ComPtr<IDXGIOutput>> EnumerateOutputs(IDXGIAdapter* adapter) {
  return EnumerateUntilNotFound<IDXGIOutput>(
      [adapter](UINT i, IDXGIOutput** output) { return adapter->EnumOutputs(i, output); });
}

// A single-sample texture of one mip level and one slice for the GPU alone.
inline D3D11_TEXTURE2D_DESC TextureDesc(UINT width, UINT height, DXGI_FORMAT format) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = format;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  return desc;
}

// A device on the default adapter, as the capture session's fallback creates it; empty when the machine
// has none.
inline ComPtr<ID3D11Device> CreateHardwareDevice() {
  ComPtr<ID3D11Device> device;
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 2,
                    D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr);
  return device;
}

// A subresource's rows of a staging texture as Map hands them out, tightly packed again.
inline std::vector<std::uint8_t> ReadBack(ID3D11DeviceContext* context, ID3D11Texture2D* staging,
                                          UINT row_bytes, UINT rows, UINT subresource = 0) {
  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(context->Map(staging, subresource, D3D11_MAP_READ, 0, &mapped), S_OK);
  if (mapped.pData == nullptr) return {};
  EXPECT_GE(mapped.RowPitch, row_bytes);
  EXPECT_EQ(mapped.DepthPitch, mapped.RowPitch * rows);
  std::vector<std::uint8_t> pixels(std::size_t{row_bytes} * rows);
  for (UINT row = 0; row < rows; ++row) {
    std::memcpy(pixels.data() + std::size_t{row} * row_bytes,
                static_cast<const std::uint8_t*>(mapped.pData) + std::size_t{row} * mapped.RowPitch,
                row_bytes);
  }
  context->Unmap(staging, subresource);
  return pixels;
}

inline bool SameLuid(const LUID& a, const LUID& b) {
  return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

}  // namespace d3d11_testing
