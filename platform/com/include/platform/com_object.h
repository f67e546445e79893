#pragma once

// One way to write a COM object, for system code and stand-ins alike, on both builds: in the shape of
// WRL's RuntimeClass, which mingw-w64 does not ship. The object lists what it implements; one atomic
// reference count serves every interface, and QueryInterface answers exactly the listed interfaces,
// the bases named with ChainInterfaces, and IUnknown from the first listed interface (COM identity is
// comparing IUnknown pointers).
//
//   class Source final : public quorv::com::RuntimeClass<
//                            quorv::com::ChainInterfaces<IMFMediaSourceEx, IMFMediaSource,
//                            IMFMediaEventGenerator>, IMFGetService> { ... };
//   ComPtr<Source> source = quorv::com::Make<Source>(arguments);

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com.h"

namespace quorv::com {

// An interface together with bases it derives from that QueryInterface must also answer with the same
// pointer; as in WRL, a base is answered only when it is named.
template <class Interface, class... Bases>
struct ChainInterfaces {
  static_assert((std::is_base_of_v<Bases, Interface> && ...),
                "a chained base must be a base of the interface");
};

namespace detail {

template <class Entry>
struct EntryTraits {
  using Interface = Entry;
  template <class Object>
  static void* Find(Object* object, REFIID riid) {
    return riid == __uuidof(Interface) ? static_cast<Interface*>(object) : nullptr;
  }
};

template <class Interface_, class... Bases>
struct EntryTraits<ChainInterfaces<Interface_, Bases...>> {
  using Interface = Interface_;
  template <class Object>
  static void* Find(Object* object, REFIID riid) {
    Interface* top = static_cast<Interface*>(object);
    if (riid == __uuidof(Interface)) return top;
    void* found = nullptr;
    ((found = found == nullptr && riid == __uuidof(Bases) ? static_cast<Bases*>(top) : found), ...);
    return found;
  }
};

template <class First, class... Rest>
struct FirstEntry {
  using Interface = typename EntryTraits<First>::Interface;
};

}  // namespace detail

// The SDK's interfaces, unlike ours, have public non-virtual destructors; an object is only ever
// destroyed through its own class, from Release.
QUORV_INTERFACES_BEGIN
template <class... Entries>
class RuntimeClass : public detail::EntryTraits<Entries>::Interface... {
  static_assert(sizeof...(Entries) > 0, "a COM object implements at least one interface");
  static_assert((std::is_base_of_v<IUnknown, typename detail::EntryTraits<Entries>::Interface> && ...),
                "COM interfaces derive from IUnknown");

 public:
  RuntimeClass(const RuntimeClass&) = delete;
  RuntimeClass& operator=(const RuntimeClass&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    void* found = riid == __uuidof(IUnknown) ? static_cast<IUnknown*>(Identity()) : nullptr;
    ((found = found != nullptr ? found : detail::EntryTraits<Entries>::Find(this, riid)), ...);
    *ppvObject = found;
    if (found == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

  ULONG STDMETHODCALLTYPE Release() override {
    // acq_rel: the deleting thread must see every write that other owners made before letting go.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RuntimeClass() = default;
  virtual ~RuntimeClass() = default;

 private:
  using IdentityInterface = typename detail::FirstEntry<Entries...>::Interface;
  IdentityInterface* Identity() { return static_cast<IdentityInterface*>(this); }

  // Starts at 1: the creator's reference, which Make hands to a ComPtr.
  std::atomic<ULONG> refs_{1};
};
QUORV_INTERFACES_END

// Creates the object with its first reference in a ComPtr; empty when memory runs out, as WRL's Make.
template <class Object, class... Args>
Microsoft::WRL::ComPtr<Object> Make(Args&&... args) {
  Microsoft::WRL::ComPtr<Object> object;
  // Takes over the creation reference; Attach would add one more with mingw-w64's ComPtr.
  *object.ReleaseAndGetAddressOf() = new (std::nothrow) Object(std::forward<Args>(args)...);
  return object;
}

}  // namespace quorv::com
