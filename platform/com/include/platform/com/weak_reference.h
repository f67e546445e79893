#pragma once

// Weak references, declared by us on both sides (mingw-w64 has no weakreference.h): an object that answers
// IWeakReferenceSource gives out an IWeakReference, which resolves to the object while it lives and to
// null (still S_OK) once its last strong reference is gone. quorv::com::RuntimeClass answers it for
// objects that list quorv::com::WeakReferences. Included through platform/com.h.

QUORV_INTERFACES_BEGIN

struct IWeakReference : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** objectReference) = 0;

  // The object's interface T, null once it is gone.
  template <class T>
  HRESULT Resolve(T** objectReference) {
    return Resolve(__uuidof(T), reinterpret_cast<IInspectable**>(objectReference));
  }

 protected:
  ~IWeakReference() = default;
};
QUORV_DECLARE_INTERFACE(IWeakReference, IUnknown, "00000037-0000-0000-C000-000000000046");

struct IWeakReferenceSource : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** weakReference) = 0;

 protected:
  ~IWeakReferenceSource() = default;
};
QUORV_DECLARE_INTERFACE(IWeakReferenceSource, IUnknown, "00000038-0000-0000-C000-000000000046");

QUORV_INTERFACES_END
