#pragma once

// The factory DllGetClassObject hands out: every CreateInstance makes a new, independent camera source.

#include <platform/com.h>
#include <platform/com_object.h>

namespace quorv::vcam {

class VirtualCameraClassFactory final
    : public com::InspectableClass<IInspectable, IClassFactory, com::Agile, com::WeakReferences> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                           void** ppvObject) noexcept override;
  // Nothing to count: the library never agrees to be unloaded.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) noexcept override;
};

}  // namespace quorv::vcam
