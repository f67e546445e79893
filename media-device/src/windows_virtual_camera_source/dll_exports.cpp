// The library's only two entry points; everything else it offers is reached through the class factory.
// The null checks of the identifiers live in another translation unit: here they are references, which the
// compiler may assume are never null.

#include <platform/com.h>

#include "windows_virtual_camera_source/class_object.h"

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return quorv::vcam::get_class_object(&rclsid, &riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}
