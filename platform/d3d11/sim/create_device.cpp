// D3D11CreateDevice of the stand-in: a device on a world adapter, with the runtime's argument rules.

#include <algorithm>
#include <span>

#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/scripted_hresult.h"
#include "stand_in_adapter.h"
#include "stand_in_device.h"

namespace {

// Every world adapter is a hardware adapter of this level, the highest a Direct3D 11.1 runtime knows.
constexpr D3D_FEATURE_LEVEL kHighestSupportedLevel = D3D_FEATURE_LEVEL_11_1;

// The runtime's list without one: 11_1 must be asked for by name.
constexpr D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};

bool is_known_level(D3D_FEATURE_LEVEL level) {
  switch (level) {
    case D3D_FEATURE_LEVEL_9_1:
    case D3D_FEATURE_LEVEL_9_2:
    case D3D_FEATURE_LEVEL_9_3:
    case D3D_FEATURE_LEVEL_10_0:
    case D3D_FEATURE_LEVEL_10_1:
    case D3D_FEATURE_LEVEL_11_0:
    case D3D_FEATURE_LEVEL_11_1:
    case D3D_FEATURE_LEVEL_12_0:
    case D3D_FEATURE_LEVEL_12_1:
      return true;
  }
  return false;
}

// The device's level, or why there is none: E_INVALIDARG for a value the runtime does not know,
// DXGI_ERROR_UNSUPPORTED when the adapter reaches none of those asked for.
HRESULT choose_level(const D3D_FEATURE_LEVEL* levels, UINT count, D3D_FEATURE_LEVEL& chosen) {
  if (levels != nullptr && count == 0) return E_INVALIDARG;
  const std::span<const D3D_FEATURE_LEVEL> asked =
      levels != nullptr ? std::span(levels, count) : std::span<const D3D_FEATURE_LEVEL>(kDefaultLevels);
  if (!std::ranges::all_of(asked, is_known_level)) return E_INVALIDARG;
  const auto first =
      std::ranges::find_if(asked, [](D3D_FEATURE_LEVEL level) { return level <= kHighestSupportedLevel; });
  if (first == asked.end()) return DXGI_ERROR_UNSUPPORTED;
  chosen = *first;
  return S_OK;
}

// Checks the driver type against the adapter, as the runtime does before it looks at either.
HRESULT check_driver(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver_type, HMODULE software) {
  if (driver_type < D3D_DRIVER_TYPE_UNKNOWN || driver_type > D3D_DRIVER_TYPE_WARP) return E_INVALIDARG;
  if ((adapter != nullptr) != (driver_type == D3D_DRIVER_TYPE_UNKNOWN)) return E_INVALIDARG;
  if ((software != nullptr) != (driver_type == D3D_DRIVER_TYPE_SOFTWARE)) return E_INVALIDARG;
  // The stand-in's machine has no software rasterisers: only its world adapters make devices.
  if (driver_type != D3D_DRIVER_TYPE_UNKNOWN && driver_type != D3D_DRIVER_TYPE_HARDWARE) {
    return DXGI_ERROR_UNSUPPORTED;
  }
  return S_OK;
}

}  // namespace

HRESULT D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                          const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                          ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                          ID3D11DeviceContext** ppImmediateContext) {
  static_cast<void>(Flags);  // every flag is accepted; none changes what the stand-in does
  if (ppDevice != nullptr) *ppDevice = nullptr;
  if (ppImmediateContext != nullptr) *ppImmediateContext = nullptr;
  if (const HRESULT hr = winsim::detail::ScriptedHResult(
          "D3D11CreateDevice", pAdapter != nullptr ? winsim::TargetOf(pAdapter) : winsim::kNoAdapterTarget);
      FAILED(hr)) {
    return hr;
  }

  if (SDKVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
  if (const HRESULT hr = check_driver(pAdapter, DriverType, Software); FAILED(hr)) return hr;
  D3D_FEATURE_LEVEL level{};
  if (const HRESULT hr = choose_level(pFeatureLevels, FeatureLevels, level); FAILED(hr)) return hr;

  Microsoft::WRL::ComPtr<IDXGIAdapter> adapter;
  if (pAdapter != nullptr) {
    // Only the stand-in's own adapters have a device to make.
    if (dynamic_cast<winsim::StandInAdapter*>(pAdapter) == nullptr) return E_INVALIDARG;
    adapter = pAdapter;
  } else {
    // The default adapter is DXGI's first: the one that shows the primary desktop.
    adapter = winsim::StandInAdapter::FromWorld(0);
    if (!adapter) return DXGI_ERROR_UNSUPPORTED;
  }
  if (pFeatureLevel != nullptr) *pFeatureLevel = level;
  if (ppDevice == nullptr && ppImmediateContext == nullptr) return S_FALSE;

  const auto device = quorv::com::Make<winsim::StandInDevice>(adapter, level);
  if (!device) return E_OUTOFMEMORY;
  if (ppImmediateContext != nullptr) device->GetImmediateContext(ppImmediateContext);
  if (ppDevice != nullptr) *ppDevice = Microsoft::WRL::ComPtr<ID3D11Device>(device).Detach();
  return S_OK;
}
