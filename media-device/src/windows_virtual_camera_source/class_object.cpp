#include "windows_virtual_camera_source/class_object.h"

#include "windows_virtual_camera_source/camera_names.h"
#include "windows_virtual_camera_source/class_factory.h"

namespace quorv::vcam {

HRESULT get_class_object(const CLSID* clsid, const IID* iid, void** object) noexcept {
  if (clsid == nullptr || iid == nullptr || object == nullptr) return E_POINTER;
  *object = nullptr;
  if (*clsid != CLSID_VirtualCameraSource) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = com::Make<VirtualCameraClassFactory>();
  if (factory == nullptr) return E_OUTOFMEMORY;
  return factory->QueryInterface(*iid, object);
}

}  // namespace quorv::vcam
