#pragma once

#include <cstring>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/mf.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

// IMFAttributes for every stand-in object that carries attributes (an attribute store, a media type, a
// sample): `ComObject` is the object's quorv::com::RuntimeClass, whose interfaces include IMFAttributes
// once. Stores are used from more than one thread (a sample travels between transforms), so every method
// takes the store's lock.
template <class ComObject>
class AttributeStore : public ComObject {
 public:
  HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID guidKey, UINT32* punValue) override {
    return Get<UINT32>("IMFAttributes::GetUINT32", guidKey, punValue);
  }
  HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID guidKey, UINT64* punValue) override {
    return Get<UINT64>("IMFAttributes::GetUINT64", guidKey, punValue);
  }
  HRESULT STDMETHODCALLTYPE GetGUID(REFGUID guidKey, GUID* pguidValue) override {
    return Get<GUID>("IMFAttributes::GetGUID", guidKey, pguidValue);
  }

  HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID guidKey, UINT32* pcbBlobSize) override {
    if (const HRESULT scripted = Enter("IMFAttributes::GetBlobSize"); scripted != S_OK) return scripted;
    if (pcbBlobSize == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    const Blob* blob = nullptr;
    if (const HRESULT hr = Find(guidKey, &blob); FAILED(hr)) return hr;
    *pcbBlobSize = static_cast<UINT32>(blob->size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetBlob(REFGUID guidKey, UINT8* pBuf, UINT32 cbBufSize,
                                    UINT32* pcbBlobSize) override {
    if (const HRESULT scripted = Enter("IMFAttributes::GetBlob"); scripted != S_OK) return scripted;
    if (pBuf == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    const Blob* blob = nullptr;
    if (const HRESULT hr = Find(guidKey, &blob); FAILED(hr)) return hr;
    if (blob->size() > cbBufSize) return E_NOT_SUFFICIENT_BUFFER;
    if (!blob->empty()) std::memcpy(pBuf, blob->data(), blob->size());
    if (pcbBlobSize != nullptr) *pcbBlobSize = static_cast<UINT32>(blob->size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID guidKey, UINT32 unValue) override {
    return Set("IMFAttributes::SetUINT32", guidKey, Value{unValue});
  }
  HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID guidKey, UINT64 unValue) override {
    return Set("IMFAttributes::SetUINT64", guidKey, Value{unValue});
  }
  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guidKey, REFGUID guidValue) override {
    return Set("IMFAttributes::SetGUID", guidKey, Value{guidValue});
  }
  HRESULT STDMETHODCALLTYPE SetBlob(REFGUID guidKey, const UINT8* pBuf, UINT32 cbBufSize) override {
    if (pBuf == nullptr && cbBufSize != 0) return E_POINTER;
    return Set("IMFAttributes::SetBlob", guidKey,
               Value{cbBufSize == 0 ? Blob{} : Blob(pBuf, pBuf + cbBufSize)});
  }

 protected:
  AttributeStore() = default;
  ~AttributeStore() = default;

  // Scripts and records of every attribute call name the object through its IMFAttributes pointer.
  HRESULT Enter(std::string_view operation) {
    return detail::ScriptedHResult(operation, TargetOf(static_cast<IMFAttributes*>(this)));
  }

 private:
  using Blob = std::vector<UINT8>;
  using Value = std::variant<UINT32, UINT64, GUID, Blob>;

  template <class T>
  HRESULT Find(REFGUID key, const T** value) const {
    for (const auto& [stored_key, stored] : items_) {
      if (stored_key != key) continue;
      *value = std::get_if<T>(&stored);
      return *value != nullptr ? S_OK : MF_E_INVALIDTYPE;
    }
    return MF_E_ATTRIBUTENOTFOUND;
  }

  template <class T>
  HRESULT Get(std::string_view operation, REFGUID key, T* out) {
    if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
    if (out == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    const T* value = nullptr;
    if (const HRESULT hr = Find(key, &value); FAILED(hr)) return hr;
    *out = *value;
    return S_OK;
  }

  HRESULT Set(std::string_view operation, REFGUID key, Value value) {
    if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
    std::lock_guard lock(mutex_);
    for (auto& [stored_key, stored] : items_) {
      if (stored_key == key) {
        stored = std::move(value);
        return S_OK;
      }
    }
    items_.emplace_back(key, std::move(value));
    return S_OK;
  }

  std::mutex mutex_;
  // A handful of keys per object: a list beats a map.
  std::vector<std::pair<GUID, Value>> items_;
};

}  // namespace winsim
