#pragma once

// The reference counts behind quorv::com::RuntimeClass (platform/com_object.h): a plain atomic count, and
// one that can hand out weak references. The second keeps the strong count in its own word until the first
// weak reference is asked for; then the count moves into a weak-reference block that outlives the object,
// and the word points at it for good. Resolving has to read the count after the object may have died,
// which is why the count must live in the block from then on. Moving it is one compare-and-swap of the
// whole word, so every AddRef and Release is counted exactly once on one side or the other.

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/com.h"
#include "platform/com/null_interface_id.h"

namespace quorv::com::detail {

// Starts at 1: the creator's reference.
class StrongCount {
 public:
  ULONG AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // acq_rel: the thread that frees the object must see every write that other owners made before letting go.
  ULONG Release() { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<ULONG> refs_{1};
};

// What an IWeakReference points at: the object (while its strong count is not 0) and that count. The object
// holds one reference to it, each weak reference one more.
class WeakReferenceBlock final : public IWeakReference {
 public:
  WeakReferenceBlock(IUnknown* object, ULONG strong) : object_(object), strong_(strong) {}
  WeakReferenceBlock(const WeakReferenceBlock&) = delete;
  WeakReferenceBlock& operator=(const WeakReferenceBlock&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (IsNullInterfaceId(riid)) return E_POINTER;
    if (riid != __uuidof(IUnknown) && riid != __uuidof(IWeakReference)) return E_NOINTERFACE;
    *ppvObject = static_cast<IWeakReference*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return weak_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = weak_.Release();
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Resolve(REFIID riid, IInspectable** objectReference) override {
    if (objectReference == nullptr) return E_POINTER;
    *objectReference = nullptr;
    if (IsNullInterfaceId(riid)) return E_POINTER;
    // A strong reference only while some owner still holds one: from 0 the object is gone or going.
    ULONG strong = strong_.load(std::memory_order_relaxed);
    do {
      if (strong == 0) return S_OK;
    } while (!strong_.compare_exchange_weak(strong, strong + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed));
    const HRESULT hr = object_->QueryInterface(riid, reinterpret_cast<void**>(objectReference));
    object_->Release();
    return hr;
  }
  using IWeakReference::Resolve;

  ULONG AddStrong() { return strong_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG ReleaseStrong() { return strong_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  ~WeakReferenceBlock() = default;

  IUnknown* object_;
  std::atomic<ULONG> strong_;
  // The object's reference and one per IWeakReference handed out.
  StrongCount weak_;
};

class WeakCapableCount {
 public:
  WeakCapableCount() = default;
  WeakCapableCount(const WeakCapableCount&) = delete;
  WeakCapableCount& operator=(const WeakCapableCount&) = delete;
  ~WeakCapableCount() {
    if (const std::uintptr_t state = state_.load(std::memory_order_acquire); HasBlock(state)) {
      BlockOf(state)->Release();
    }
  }

  ULONG AddRef() {
    std::uintptr_t state = state_.load(std::memory_order_relaxed);
    for (;;) {
      if (HasBlock(state)) return BlockOf(state)->AddStrong();
      if (state_.compare_exchange_weak(state, state + kOne, std::memory_order_relaxed)) {
        return static_cast<ULONG>(state / kOne) + 1;
      }
    }
  }

  ULONG Release() {
    std::uintptr_t state = state_.load(std::memory_order_relaxed);
    for (;;) {
      if (HasBlock(state)) return BlockOf(state)->ReleaseStrong();
      if (state_.compare_exchange_weak(state, state - kOne, std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
        return static_cast<ULONG>(state / kOne) - 1;
      }
    }
  }

  // A new weak reference to `object`, whose count this is.
  HRESULT GetWeakReference(IUnknown* object, IWeakReference** weakReference) {
    if (weakReference == nullptr) return E_POINTER;
    *weakReference = nullptr;
    std::uintptr_t state = state_.load(std::memory_order_acquire);
    WeakReferenceBlock* made = nullptr;
    while (!HasBlock(state)) {
      const auto strong = static_cast<ULONG>(state / kOne);
      if (made != nullptr) made->Release();
      made = new (std::nothrow) WeakReferenceBlock(object, strong);
      if (made == nullptr) return E_OUTOFMEMORY;
      // Fails when the count moved meanwhile (the block would hold a stale count) or another thread
      // installed its block first; either way, look again.
      if (state_.compare_exchange_strong(state, reinterpret_cast<std::uintptr_t>(made) | kBlockTag,
                                         std::memory_order_acq_rel, std::memory_order_acquire)) {
        state = reinterpret_cast<std::uintptr_t>(made) | kBlockTag;
        made = nullptr;
      }
    }
    if (made != nullptr) made->Release();
    WeakReferenceBlock* block = BlockOf(state);
    block->AddRef();
    *weakReference = block;
    return S_OK;
  }

 private:
  // The low bit tells the two forms apart: a count is kept doubled, a block address is even.
  static constexpr std::uintptr_t kBlockTag = 1;
  static constexpr std::uintptr_t kOne = 2;

  static bool HasBlock(std::uintptr_t state) { return (state & kBlockTag) != 0; }
  static WeakReferenceBlock* BlockOf(std::uintptr_t state) {
    return reinterpret_cast<WeakReferenceBlock*>(state & ~kBlockTag);
  }

  std::atomic<std::uintptr_t> state_{kOne};
};

}  // namespace quorv::com::detail
