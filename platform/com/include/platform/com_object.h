#pragma once

// One way to write a COM object, for system code and stand-ins alike, on both builds: in the shape of
// WRL's RuntimeClass, which mingw-w64 does not ship. The object lists what it implements; one atomic
// reference count serves every interface, and QueryInterface answers exactly the listed interfaces,
// the bases named with ChainInterfaces, and IUnknown from the first listed interface (COM identity is
// comparing IUnknown pointers).
//
// Options listed after the interfaces add what the helper can answer on its own:
// - Agile: IAgileObject with the identity pointer, and IMarshal through a free-threaded marshaler that
//   the object aggregates, made on the first request for it; the object may then be called from any
//   thread, and must be written so.
// - WeakReferences: IWeakReferenceSource through a tear-off inside the object, whose weak references
//   resolve to the object while it lives and to null after its last Release.
//
//   class Source final : public quorv::com::RuntimeClass<
//                            quorv::com::ChainInterfaces<IMFMediaSourceEx, IMFMediaSource,
//                            IMFMediaEventGenerator>, IMFGetService, quorv::com::Agile> { ... };
//   ComPtr<Source> source = quorv::com::Make<Source>(arguments);

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com.h"
#include "platform/com/null_interface_id.h"
#include "platform/com/reference_counts.h"

namespace quorv::com {

struct Agile {};
struct WeakReferences {};

// An interface together with bases it derives from that QueryInterface must also answer with the same
// pointer; as in WRL, a base is answered only when it is named.
template <class Interface, class... Bases>
struct ChainInterfaces {
  static_assert((std::is_base_of_v<Bases, Interface> && ...),
                "a chained base must be a base of the interface");
};

namespace detail {

template <class Entry>
inline constexpr bool kIsOption = std::is_same_v<Entry, Agile> || std::is_same_v<Entry, WeakReferences>;

// Stands in for an option among the object's bases, so that every entry names one base.
template <class Option>
struct OptionBase {};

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

template <class Option>
requires kIsOption<Option>
struct EntryTraits<Option> {
  using Interface = OptionBase<Option>;
  template <class Object>
  static void* Find(Object*, REFIID) {
    return nullptr;
  }
};

template <class First, class... Rest>
struct FirstEntry {
  static_assert(!kIsOption<First>, "options follow the interfaces");
  using Interface = typename EntryTraits<First>::Interface;
};

struct NoPart {
  explicit NoPart(const void*) {}
};

}  // namespace detail

// The SDK's interfaces have public non-virtual destructors, which an implementing class may not add to (see
// platform/com/interface_declaration.h); the object dies through Release only.
QUORV_INTERFACES_BEGIN

template <class... Entries>
class RuntimeClass : public detail::EntryTraits<Entries>::Interface... {
  static_assert(sizeof...(Entries) > 0, "a COM object implements at least one interface");
  static_assert(((detail::kIsOption<Entries> ||
                  std::is_base_of_v<IUnknown, typename detail::EntryTraits<Entries>::Interface>)&&...),
                "COM interfaces derive from IUnknown");

  static constexpr bool kAgile = (std::is_same_v<Entries, Agile> || ...);
  static constexpr bool kWeakReferences = (std::is_same_v<Entries, WeakReferences> || ...);

 public:
  RuntimeClass(const RuntimeClass&) = delete;
  RuntimeClass& operator=(const RuntimeClass&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (IsNullInterfaceId(riid)) return E_POINTER;
    void* found = riid == __uuidof(IUnknown) ? Identity() : nullptr;
    ((found = found != nullptr ? found : detail::EntryTraits<Entries>::Find(this, riid)), ...);
    if constexpr (kAgile) {
      if (riid == __uuidof(IAgileObject)) found = Identity();
      if (riid == __uuidof(IMarshal)) return QueryMarshaler(ppvObject);
    }
    if constexpr (kWeakReferences) {
      if (riid == __uuidof(IWeakReferenceSource)) found = static_cast<IWeakReferenceSource*>(&weak_source_);
    }
    if (found == nullptr) return E_NOINTERFACE;
    *ppvObject = found;
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return count_.AddRef(); }

  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = count_.Release();
    if (left == 0) delete this;
    return left;
  }

 protected:
  RuntimeClass() = default;
  virtual ~RuntimeClass() {
    if constexpr (kAgile) {
      if (IUnknown* marshaler = marshaler_.load(std::memory_order_acquire)) marshaler->Release();
    }
  }

 private:
  using IdentityInterface = typename detail::FirstEntry<Entries...>::Interface;
  IUnknown* Identity() { return static_cast<IdentityInterface*>(this); }

  // The marshaler is made once: a thread that loses the race to install its own lets it go.
  HRESULT QueryMarshaler(void** ppvObject) {
    IUnknown* marshaler = marshaler_.load(std::memory_order_acquire);
    if (marshaler == nullptr) {
      IUnknown* made = nullptr;
      if (const HRESULT hr = CoCreateFreeThreadedMarshaler(Identity(), &made); FAILED(hr)) return hr;
      if (marshaler_.compare_exchange_strong(marshaler, made, std::memory_order_acq_rel)) {
        marshaler = made;
      } else {
        made->Release();
      }
    }
    return marshaler->QueryInterface(__uuidof(IMarshal), ppvObject);
  }

  // IWeakReferenceSource as a part of the object with its own table; its IUnknown methods are the object's.
  class WeakSource final : public IWeakReferenceSource {
   public:
    explicit WeakSource(RuntimeClass* owner) : owner_(owner) {}
    WeakSource(const WeakSource&) = delete;
    WeakSource& operator=(const WeakSource&) = delete;
    ~WeakSource() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
      return owner_->QueryInterface(riid, ppvObject);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }
    HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** weakReference) override {
      return owner_->count_.GetWeakReference(owner_->Identity(), weakReference);
    }

   private:
    RuntimeClass* owner_;
  };

  // Starts at 1: the creator's reference, which Make hands to a ComPtr.
  std::conditional_t<kWeakReferences, detail::WeakCapableCount, detail::StrongCount> count_;
  [[no_unique_address]] std::conditional_t<kAgile, std::atomic<IUnknown*>, detail::NoPart> marshaler_{
      nullptr};
  [[no_unique_address]] std::conditional_t<kWeakReferences, WeakSource, detail::NoPart> weak_source_{this};
};

// A RuntimeClass whose identity is an IInspectable chain and answers it as a COM object that is not a
// runtime class does: no further interfaces to advertise, an empty class name, base trust.
template <class... Entries>
class InspectableClass : public RuntimeClass<Entries...> {
 public:
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) override {
    if (iidCount == nullptr || iids == nullptr) return E_POINTER;
    *iidCount = 0;
    *iids = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) override {
    if (className == nullptr) return E_POINTER;
    *className = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) override {
    if (trustLevel == nullptr) return E_POINTER;
    *trustLevel = BaseTrust;
    return S_OK;
  }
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
