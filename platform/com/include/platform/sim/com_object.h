#pragma once

// The base of every stand-in COM object: one atomic reference count shared by all of the object's
// interfaces, a QueryInterface that answers exactly the listed interfaces and every interface they
// derive from (IUnknown included), and deletion when the last reference goes.
//
//   class StandInTexture final : public winsim::ComObject<ID3D11Texture2D> { ... };
//   ComPtr<ID3D11Texture2D> texture = winsim::MakeComObject<StandInTexture>(desc);

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/com.h"

namespace winsim {

// Stand-in COM objects alive in this process, over every area; tests read it to find leaks.
std::int64_t LiveComObjectCount();

namespace detail {
void CountComObject(std::int64_t delta);
}  // namespace detail

template <class... Interfaces>
class ComObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");
  static_assert((std::is_base_of_v<IUnknown, Interfaces> && ...), "COM interfaces derive from IUnknown");

 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    void* found = nullptr;
    // The first listed interface is searched first, so IUnknown always comes from the same base:
    // COM identity is comparing IUnknown pointers.
    ((found = found != nullptr ? found : FindInChain<Interfaces, Interfaces>(riid)), ...);
    *ppvObject = found;
    if (found == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

  ULONG Release() override {
    // acq_rel: the deleting thread must see every write that other owners made before letting go.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() { detail::CountComObject(1); }
  virtual ~ComObject() { detail::CountComObject(-1); }

 private:
  template <class Listed, class Link>
  void* FindInChain(REFIID riid) {
    if (riid == quorv_interface_info<Link>::iid) return static_cast<Link*>(static_cast<Listed*>(this));
    if constexpr (std::is_void_v<typename quorv_interface_info<Link>::base>) {
      return nullptr;
    } else {
      return FindInChain<Listed, typename quorv_interface_info<Link>::base>(riid);
    }
  }

  // Starts at 1: the creator's reference, which MakeComObject hands to a ComPtr.
  std::atomic<ULONG> refs_{1};
};

template <class Object, class... Args>
Microsoft::WRL::ComPtr<Object> MakeComObject(Args&&... args) {
  Microsoft::WRL::ComPtr<Object> object;
  object.Attach(new Object(std::forward<Args>(args)...));
  return object;
}

}  // namespace winsim
