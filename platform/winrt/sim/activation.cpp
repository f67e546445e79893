// Initialization and the activation factories of the capture classes. The stand-in provides exactly the
// three classes our capture code activates; their factories are made on each request, which callers
// cannot tell from Windows' cached ones.

#include <string_view>

#include "capture_frame.h"
#include "capture_item.h"
#include "capture_session.h"
#include "frame_pool.h"
#include "platform/sim/apartment.h"
#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"
#include "platform/sim/winrt_control.h"
#include "platform/sim/world.h"
#include "runtime_string.h"
#include "screen.h"

namespace winsim {
namespace {

using namespace ABI::Windows::Graphics::Capture;

class CaptureItemFactory final : public quorv::com::RuntimeClass<IGraphicsCaptureItemInterop> {
 public:
  HRESULT STDMETHODCALLTYPE CreateForWindow(HWND, REFIID, void** result) override {
    if (result != nullptr) *result = nullptr;
    // Window capture is not part of our capture code.
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID riid, void** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (const auto scripted =
            detail::ScriptedCreate("IGraphicsCaptureItemInterop::CreateForMonitor", TargetOf(monitor));
        scripted.answered())
      return scripted.hr;
    const auto place = WorldOutputOfMonitor(reinterpret_cast<std::uintptr_t>(monitor));
    if (!place) return E_INVALIDARG;
    const WorldOutput& output = CurrentWorld().adapters[place->adapter].outputs[place->output];
    auto item = quorv::com::Make<StandInCaptureItem>(output);
    if (!item) return E_OUTOFMEMORY;
    return item->QueryInterface(riid, result);
  }
};

class FramePoolStatics final
    : public quorv::com::InspectableClass<
          quorv::com::ChainInterfaces<IDirect3D11CaptureFramePoolStatics2, IInspectable>> {
 public:
  HRESULT STDMETHODCALLTYPE
  CreateFreeThreaded(ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice* device,
                     ABI::Windows::Graphics::DirectX::DirectXPixelFormat pixelFormat, INT32 numberOfBuffers,
                     ABI::Windows::Graphics::SizeInt32 size, IDirect3D11CaptureFramePool** result) override {
    return CreateStandInFramePool(device, pixelFormat, numberOfBuffers, size, result);
  }
};

class SessionStatics final : public quorv::com::InspectableClass<
                                 quorv::com::ChainInterfaces<IGraphicsCaptureSessionStatics, IInspectable>> {
 public:
  HRESULT STDMETHODCALLTYPE IsSupported(boolean* result) override {
    if (result == nullptr) return E_POINTER;
    *result = detail::CaptureSupported() ? 1 : 0;
    return S_OK;
  }
};

template <class Factory>
HRESULT hand_out(REFIID iid, void** factory) {
  auto object = quorv::com::Make<Factory>();
  if (!object) return E_OUTOFMEMORY;
  return object->QueryInterface(iid, factory);
}

}  // namespace

CaptureLiveObjects CountLiveCaptureObjects() {
  return CaptureLiveObjects{.items = LiveCount<StandInCaptureItem>(),
                            .pools = LiveCount<StandInFramePool>(),
                            .sessions = LiveCount<StandInCaptureSession>(),
                            .frames = LiveCount<StandInCaptureFrame>()};
}

}  // namespace winsim

HRESULT RoInitialize(RO_INIT_TYPE initType) {
  switch (initType) {
    case RO_INIT_MULTITHREADED:
      return CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    case RO_INIT_SINGLETHREADED:
      return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  return E_INVALIDARG;
}

void RoUninitialize() {
  CoUninitialize();
}

HRESULT RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void** factory) {
  if (factory == nullptr) return E_POINTER;
  *factory = nullptr;
  const std::u16string_view name = winsim::detail::StringText(activatableClassId);
  if (const HRESULT hr = winsim::detail::ScriptedHResult("RoGetActivationFactory", winsim::kAnyTarget);
      FAILED(hr))
    return hr;
  if (!winsim::detail::ThreadCanUseApartment()) return CO_E_NOTINITIALIZED;
  if (name == RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureItem) {
    return winsim::hand_out<winsim::CaptureItemFactory>(iid, factory);
  }
  if (name == RuntimeClass_Windows_Graphics_Capture_Direct3D11CaptureFramePool) {
    return winsim::hand_out<winsim::FramePoolStatics>(iid, factory);
  }
  if (name == RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureSession) {
    return winsim::hand_out<winsim::SessionStatics>(iid, factory);
  }
  return REGDB_E_CLASSNOTREG;
}
