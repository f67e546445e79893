#pragma once

// Microsoft::WRL::ComPtr for the Linux build, included by platform/com.h; on Windows the same name comes
// from <wrl/client.h>. It keeps WRL's reference rules: taking a raw pointer or copying adds a reference,
// moving does not, Detach hands ownership out without touching the count. Attach is left out: the
// ComPtr of mingw-w64 adds a reference in Attach, unlike WRL's, so code that compiles for both takes over
// a reference by writing it through ReleaseAndGetAddressOf(). That ComPtr also copies in move assignment,
// so such code never relies on a moved-from ComPtr being empty. `operator&` is left
// out on purpose: code passes GetAddressOf() or ReleaseAndGetAddressOf(), which reads the same on both
// sides and says whether the old reference is dropped.

#include <concepts>
#include <cstddef>
#include <utility>

namespace Microsoft::WRL {

template <class T>
class ComPtr {
 public:
  using InterfaceType = T;

  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  template <class U>
  requires std::convertible_to<U*, T*> ComPtr(U* other)
  noexcept : ptr_(other) { InternalAddRef(); }
  ComPtr(const ComPtr& other) noexcept : ptr_(other.ptr_) { InternalAddRef(); }
  template <class U>
  requires std::convertible_to<U*, T*> ComPtr(const ComPtr<U>& other)
  noexcept : ptr_(other.Get()) { InternalAddRef(); }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <class U>
  requires std::convertible_to<U*, T*> ComPtr(ComPtr<U>&& other)
  noexcept : ptr_(other.Detach()) {}

  ~ComPtr() { InternalRelease(); }

  ComPtr& operator=(std::nullptr_t) noexcept {
    InternalRelease();
    return *this;
  }
  template <class U>
  requires std::convertible_to<U*, T*> ComPtr& operator=(U* other) noexcept {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).Swap(*this);
    return *this;
  }
  template <class U>
  requires std::convertible_to<U*, T*> ComPtr& operator=(const ComPtr<U>& other) noexcept {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  template <class U>
  requires std::convertible_to<U*, T*> ComPtr& operator=(ComPtr<U>&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }

  void Swap(ComPtr& other) noexcept { std::swap(ptr_, other.ptr_); }
  void Swap(ComPtr&& other) noexcept { std::swap(ptr_, other.ptr_); }

  T* Get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  T* const* GetAddressOf() const noexcept { return &ptr_; }
  T** GetAddressOf() noexcept { return &ptr_; }
  T** ReleaseAndGetAddressOf() noexcept {
    InternalRelease();
    return &ptr_;
  }

  // Hands the reference to the caller, who must release it.
  T* Detach() noexcept { return std::exchange(ptr_, nullptr); }

  // Returns the count that the released object reported, or 0 when nothing was held.
  ULONG Reset() noexcept { return InternalRelease(); }

  // Asks the object for another of its interfaces; on failure *other ends up empty. The old content of
  // *other is dropped only after the query, so a.As(&a) is safe.
  template <class U>
  HRESULT As(ComPtr<U>* other) const noexcept {
    void* raw = nullptr;
    const HRESULT hr = ptr_->QueryInterface(__uuidof(U), &raw);
    *other->ReleaseAndGetAddressOf() = static_cast<U*>(raw);
    return hr;
  }

  // Gives the caller its own reference, the usual way to fill an out-parameter.
  HRESULT CopyTo(T** out) const noexcept {
    InternalAddRef();
    *out = ptr_;
    return S_OK;
  }
  template <class U>
  HRESULT CopyTo(U** out) const noexcept {
    return ptr_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out));
  }

  template <class U>
  friend bool operator==(const ComPtr& a, const ComPtr<U>& b) noexcept {
    return a.Get() == b.Get();
  }
  friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.ptr_ == nullptr; }

 private:
  void InternalAddRef() const noexcept {
    if (ptr_ != nullptr) ptr_->AddRef();
  }
  ULONG InternalRelease() noexcept {
    T* released = std::exchange(ptr_, nullptr);
    return released != nullptr ? released->Release() : 0;
  }

  T* ptr_ = nullptr;
};

}  // namespace Microsoft::WRL
