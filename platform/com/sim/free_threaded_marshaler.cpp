// The free-threaded marshaler of the stand-in: an inner object for aggregation. Its own IUnknown counts
// the outer object's one reference to it; its IMarshal belongs to the outer object's identity and passes
// QueryInterface, AddRef and Release on to it. The stand-in has a single apartment world with nothing to
// marshal into, so the marshalling methods themselves are not implemented.

#include "platform/com.h"
#include "platform/com/reference_counts.h"
#include "platform/sim/com_control.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/scripted_hresult.h"

namespace {

class FreeThreadedMarshaler;

// The IMarshal face, a member of the marshaler so that it can reach both objects.
class MarshalFace final : public IMarshal {
 public:
  explicit MarshalFace(FreeThreadedMarshaler* owner) : owner_(owner) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* pCid) override {
    if (pCid != nullptr) *pCid = CLSID{};
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* pSize) override {
    if (pSize != nullptr) *pSize = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream*, REFIID, void** ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD) override { return E_NOTIMPL; }

 private:
  FreeThreadedMarshaler* owner_;
};

// The non-delegating IUnknown, which the outer object holds.
class FreeThreadedMarshaler final : public IUnknown, public winsim::LiveCounted<FreeThreadedMarshaler> {
 public:
  // Without an outer object the marshaler is its own identity.
  explicit FreeThreadedMarshaler(IUnknown* outer) : outer_(outer != nullptr ? outer : this) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (riid == __uuidof(IUnknown)) {
      *ppvObject = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    if (riid == __uuidof(IMarshal)) {
      *ppvObject = static_cast<IMarshal*>(&marshal_);
      marshal_.AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = refs_.Release();
    if (left == 0) delete this;
    return left;
  }

  IUnknown* Outer() const { return outer_; }

 private:
  // Deleted through its own Release only.
  ~FreeThreadedMarshaler() = default;

  // Not counted: the outer object owns the marshaler, not the other way round.
  IUnknown* outer_;
  MarshalFace marshal_{this};
  quorv::com::detail::StrongCount refs_;
};

HRESULT MarshalFace::QueryInterface(REFIID riid, void** ppvObject) {
  return owner_->Outer()->QueryInterface(riid, ppvObject);
}
ULONG MarshalFace::AddRef() {
  return owner_->Outer()->AddRef();
}
ULONG MarshalFace::Release() {
  return owner_->Outer()->Release();
}

}  // namespace

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* punkOuter, IUnknown** ppunkMarshal) {
  if (ppunkMarshal == nullptr) return E_INVALIDARG;
  *ppunkMarshal = nullptr;
  if (const HRESULT hr =
          winsim::detail::ScriptedHResult("CoCreateFreeThreadedMarshaler", winsim::TargetOf(punkOuter));
      FAILED(hr))
    return hr;
  auto* marshaler = new (std::nothrow) FreeThreadedMarshaler(punkOuter);
  if (marshaler == nullptr) return E_OUTOFMEMORY;
  *ppunkMarshal = marshaler;
  return S_OK;
}

namespace winsim {

std::int64_t LiveFreeThreadedMarshalerCount() {
  return LiveCount<FreeThreadedMarshaler>();
}

}  // namespace winsim
