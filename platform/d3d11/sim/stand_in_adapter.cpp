/*
 * Builds DXGI adapter objects from the current world's adapters. FromWorld turns a DXGI
 * enumeration index into a world index and copies that world adapter into a new StandInAdapter,
 * whose constructor fills one DXGI_ADAPTER_DESC2 that both description getters hand out.
 * EnumOutputs, GetDesc1 and GetDesc2 each consult the call script first, so a scripted failure is
 * returned before any argument is checked.
 */
#include "stand_in_adapter.h"

#include <cstring>

#include "dxgi_order.h"
#include "fixed_wide_text.h"
#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"
#include "stand_in_output.h"

namespace winsim {
namespace {

// What a mid-range discrete adapter reports; nothing in the stand-in allocates from it.
constexpr SIZE_T kDedicatedVideoMemory = SIZE_T{4} << 30;
// 8 << 30 bytes is 8 GiB, twice the 4 GiB reported as dedicated memory above.
constexpr SIZE_T kSharedSystemMemory = SIZE_T{8} << 30;

}  // namespace

Microsoft::WRL::ComPtr<StandInAdapter> StandInAdapter::FromWorld(std::size_t dxgi_index) {
  const World& world = CurrentWorld();
  const auto world_index = WorldAdapterIndex(world, dxgi_index);
  // An index past the world's adapters gives a null pointer rather than an error code.
  if (!world_index) return nullptr;
  return quorv::com::Make<StandInAdapter>(world.adapters[*world_index], *world_index);
}

StandInAdapter::StandInAdapter(const WorldAdapter& adapter, std::size_t world_index)
    : adapter_(adapter), world_index_(world_index) {
  CopyToFixedWide(adapter.description, desc_.Description);
  desc_.VendorId = adapter.vendor_id;
  desc_.DeviceId = adapter.device_id;
  desc_.DedicatedVideoMemory = kDedicatedVideoMemory;
  desc_.SharedSystemMemory = kSharedSystemMemory;
  // The LUID comes from the world adapter, so separate enumerations of one adapter report the same
  // LUID.
  desc_.AdapterLuid = {adapter.luid_low, adapter.luid_high};
  desc_.Flags = DXGI_ADAPTER_FLAG_NONE;
  desc_.GraphicsPreemptionGranularity = DXGI_GRAPHICS_PREEMPTION_PRIMITIVE_BOUNDARY;
  desc_.ComputePreemptionGranularity = DXGI_COMPUTE_PREEMPTION_DISPATCH_BOUNDARY;
}

HRESULT StandInAdapter::EnumOutputs(UINT Output, IDXGIOutput** ppOutput) {
  // Cleared before anything else so every failure path, scripted ones included, leaves the
  // caller's pointer null.
  if (ppOutput != nullptr) *ppOutput = nullptr;
  if (const HRESULT hr = detail::ScriptedHResult("IDXGIAdapter::EnumOutputs", Target()); FAILED(hr))
    return hr;
  if (ppOutput == nullptr) return DXGI_ERROR_INVALID_CALL;
  const auto output_index = WorldOutputIndex(adapter_, Output);
  // DXGI_ERROR_NOT_FOUND past the last output is how DXGI enumeration loops learn to stop.
  if (!output_index) return DXGI_ERROR_NOT_FOUND;
  // Each call makes a new output object, tagged with this adapter's world index and the output's
  // index.
  auto output = quorv::com::Make<StandInOutput>(adapter_.outputs[*output_index],
                                                WorldOutputPlace{world_index_, *output_index});
  if (!output) return E_OUTOFMEMORY;
  *ppOutput = output.Detach();
  return S_OK;
}

HRESULT StandInAdapter::GetDesc1(DXGI_ADAPTER_DESC1* pDesc) {
  if (const HRESULT hr = detail::ScriptedHResult("IDXGIAdapter1::GetDesc1", Target()); FAILED(hr)) return hr;
  // The scripted result is checked before pDesc, so a scripted failure wins over a null argument.
  if (pDesc == nullptr) return E_INVALIDARG;
  // The first version's fields are the start of the second's.
  std::memcpy(pDesc, &desc_, sizeof *pDesc);
  return S_OK;
}

HRESULT StandInAdapter::GetDesc2(DXGI_ADAPTER_DESC2* pDesc) {
  if (const HRESULT hr = detail::ScriptedHResult("IDXGIAdapter2::GetDesc2", Target()); FAILED(hr)) return hr;
  if (pDesc == nullptr) return E_INVALIDARG;
  *pDesc = desc_;
  return S_OK;
}

}  // namespace winsim
