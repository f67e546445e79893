#pragma once

// What the Direct3D 11 and DXGI tests share, on both builds.

#include <gtest/gtest.h>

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

// Every adapter in DXGI's order; the enumeration must end with DXGI_ERROR_NOT_FOUND.
inline std::vector<ComPtr<IDXGIAdapter1>> EnumerateAdapters(IDXGIFactory1* factory) {
  std::vector<ComPtr<IDXGIAdapter1>> adapters;
  for (UINT i = 0;; ++i) {
    IDXGIAdapter1* adapter = nullptr;
    const HRESULT hr = factory->EnumAdapters1(i, &adapter);
    if (FAILED(hr)) {
      EXPECT_EQ(hr, DXGI_ERROR_NOT_FOUND) << "adapter " << i;
      return adapters;
    }
    ComPtr<IDXGIAdapter1> held;
    *held.ReleaseAndGetAddressOf() = adapter;
    adapters.push_back(held);
  }
}

inline std::vector<ComPtr<IDXGIOutput>> EnumerateOutputs(IDXGIAdapter* adapter) {
  std::vector<ComPtr<IDXGIOutput>> outputs;
  for (UINT i = 0;; ++i) {
    IDXGIOutput* output = nullptr;
    const HRESULT hr = adapter->EnumOutputs(i, &output);
    if (FAILED(hr)) {
      EXPECT_EQ(hr, DXGI_ERROR_NOT_FOUND) << "output " << i;
      return outputs;
    }
    ComPtr<IDXGIOutput> held;
    *held.ReleaseAndGetAddressOf() = output;
    outputs.push_back(held);
  }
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

inline bool SameLuid(const LUID& a, const LUID& b) {
  return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

}  // namespace d3d11_testing
