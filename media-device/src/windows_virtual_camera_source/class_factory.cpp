#include "windows_virtual_camera_source/class_factory.h"

#include <platform/com/null_interface_id.h>

#include "windows_virtual_camera_source/com_error.h"
#include "windows_virtual_camera_source/virtual_camera_source.h"

namespace quorv::vcam {

HRESULT VirtualCameraClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                  void** ppvObject) noexcept {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  // Before a source is built: a call that cannot take the answer must not read the host's block for it.
  if (com::IsNullInterfaceId(riid)) return E_POINTER;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  auto source = VirtualCameraSource::create();
  if (!source) return report_camera_error(source.error());
  return (*source)->QueryInterface(riid, ppvObject);
}

HRESULT VirtualCameraClassFactory::LockServer(BOOL) noexcept {
  return S_OK;
}

}  // namespace quorv::vcam
