#include "stand_in_factory.h"

#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"
#include "stand_in_adapter.h"

namespace winsim {

HRESULT StandInFactory::EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) {
  // Cleared before the scripted check, so a scripted failure still leaves the caller's pointer
  // null.
  if (ppAdapter != nullptr) *ppAdapter = nullptr;
  if (const HRESULT hr = detail::ScriptedHResult("IDXGIFactory1::EnumAdapters1",
                                                 TargetOf(static_cast<IDXGIFactory1*>(this)));
      FAILED(hr)) {
    return hr;
  }
  // Checked after the script, so a scripted failure is returned even when the out pointer is null.
  if (ppAdapter == nullptr) return DXGI_ERROR_INVALID_CALL;
  auto adapter = StandInAdapter::FromWorld(Adapter);
  // An index past the world's adapters yields nothing, and the call gives DXGI_ERROR_NOT_FOUND,
  // the usual end of an enumeration loop.
  if (!adapter) return DXGI_ERROR_NOT_FOUND;
  *ppAdapter = adapter.Detach();
  return S_OK;
}

}  // namespace winsim

HRESULT CreateDXGIFactory1(REFIID riid, void** ppFactory) {
  if (ppFactory == nullptr) return E_POINTER;
  *ppFactory = nullptr;
  if (const HRESULT hr = winsim::detail::ScriptedHResult("CreateDXGIFactory1", winsim::kAnyTarget);
      FAILED(hr))
    return hr;
  const auto factory = quorv::com::Make<winsim::StandInFactory>();
  if (!factory) return E_OUTOFMEMORY;
  // The requested interface is chosen here; an riid outside the factory's chain fails in
  // QueryInterface.
  return factory->QueryInterface(riid, ppFactory);
}
