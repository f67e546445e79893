#include "stand_in_output.h"

#include "fixed_wide_text.h"
#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

StandInOutput::StandInOutput(const WorldOutput& output, WorldOutputPlace place) {
  CopyToFixedWide(output.device_name, desc_.DeviceName);
  desc_.DesktopCoordinates = {output.desktop.left, output.desktop.top, output.desktop.right,
                              output.desktop.bottom};
  desc_.AttachedToDesktop = output.active ? TRUE : FALSE;
  desc_.Rotation = DXGI_MODE_ROTATION_IDENTITY;
  // The one encoding of monitor handles, so that MonitorFromWindow and capture items name this output
  // with the same handle.
  desc_.Monitor = reinterpret_cast<HMONITOR>(WorldMonitorValue(place));
}

HRESULT StandInOutput::GetDesc(DXGI_OUTPUT_DESC* pDesc) {
  if (const HRESULT hr =
          detail::ScriptedHResult("IDXGIOutput::GetDesc", TargetOf(static_cast<IDXGIOutput*>(this)));
      FAILED(hr))
    return hr;
  if (pDesc == nullptr) return E_INVALIDARG;
  *pDesc = desc_;
  return S_OK;
}

}  // namespace winsim
