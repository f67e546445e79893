#include "stand_in_factory.h"

#include "platform/sim/call_script.h"
#include "stand_in_adapter.h"

namespace winsim {

HRESULT StandInFactory::EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) {
  if (ppAdapter != nullptr) *ppAdapter = nullptr;
  const auto script =
      detail::OnCall("IDXGIFactory1::EnumAdapters1", TargetOf(static_cast<IDXGIFactory1*>(this)));
  if (script.failed()) return static_cast<HRESULT>(script.error);
  if (ppAdapter == nullptr) return DXGI_ERROR_INVALID_CALL;
  auto adapter = StandInAdapter::FromWorld(Adapter);
  if (!adapter) return DXGI_ERROR_NOT_FOUND;
  *ppAdapter = adapter.Detach();
  return S_OK;
}

}  // namespace winsim

HRESULT CreateDXGIFactory1(REFIID riid, void** ppFactory) {
  if (ppFactory == nullptr) return E_POINTER;
  *ppFactory = nullptr;
  if (const auto script = winsim::detail::OnCall("CreateDXGIFactory1", winsim::kAnyTarget); script.failed()) {
    return static_cast<HRESULT>(script.error);
  }
  const auto factory = quorv::com::Make<winsim::StandInFactory>();
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(riid, ppFactory);
}
