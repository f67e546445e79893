#pragma once

#include <mutex>
#include <string_view>

#include "attribute_values.h"
#include "platform/mf.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

// IMFAttributes for every stand-in object that carries attributes (an attribute store, a media type, a
// sample, an event, a descriptor): `ComObject` is the object's quorv::com::RuntimeClass, whose interfaces
// include IMFAttributes once. Stores are used from more than one thread (a sample travels between
// transforms), so every method takes the store's lock; LockStore holds it across calls of one thread.
template <class ComObject>
class AttributeStore : public ComObject {
 public:
  HRESULT STDMETHODCALLTYPE GetItem(REFGUID guidKey, PROPVARIANT* pValue) override {
    if (const HRESULT scripted = Enter("IMFAttributes::GetItem"); scripted != S_OK) return scripted;
    std::lock_guard lock(mutex_);
    const AttributeValue* value = items_.Find(guidKey);
    if (value == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    return pValue == nullptr ? S_OK : ToPropVariant(*value, pValue);
  }

  HRESULT STDMETHODCALLTYPE GetItemType(REFGUID guidKey, MF_ATTRIBUTE_TYPE* pType) override {
    if (const HRESULT scripted = Enter("IMFAttributes::GetItemType"); scripted != S_OK) return scripted;
    if (pType == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    const AttributeValue* value = items_.Find(guidKey);
    if (value == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    *pType = TypeOf(*value);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CompareItem(REFGUID guidKey, REFPROPVARIANT Value, BOOL* pbResult) override {
    if (const HRESULT scripted = Enter("IMFAttributes::CompareItem"); scripted != S_OK) return scripted;
    if (pbResult == nullptr) return E_POINTER;
    AttributeValue theirs;
    *pbResult = FALSE;
    if (FAILED(FromPropVariant(Value, &theirs))) return S_OK;
    std::lock_guard lock(mutex_);
    const AttributeValue* ours = items_.Find(guidKey);
    *pbResult = ours != nullptr && *ours == theirs ? TRUE : FALSE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Compare(IMFAttributes* pTheirs, MF_ATTRIBUTES_MATCH_TYPE MatchType,
                                    BOOL* pbResult) override {
    if (const HRESULT scripted = Enter("IMFAttributes::Compare"); scripted != S_OK) return scripted;
    if (pTheirs == nullptr || pbResult == nullptr) return E_POINTER;
    AttributeList theirs;
    if (const HRESULT hr = theirs.ReadFrom(pTheirs); FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    bool matches = false;
    if (!items_.Matches(theirs, MatchType, &matches)) return E_INVALIDARG;
    *pbResult = matches ? TRUE : FALSE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID guidKey, UINT32* punValue) override {
    return Get<UINT32>("IMFAttributes::GetUINT32", guidKey, punValue);
  }
  HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID guidKey, UINT64* punValue) override {
    return Get<UINT64>("IMFAttributes::GetUINT64", guidKey, punValue);
  }
  HRESULT STDMETHODCALLTYPE GetDouble(REFGUID guidKey, double* pfValue) override {
    return Get<double>("IMFAttributes::GetDouble", guidKey, pfValue);
  }
  HRESULT STDMETHODCALLTYPE GetGUID(REFGUID guidKey, GUID* pguidValue) override {
    return Get<GUID>("IMFAttributes::GetGUID", guidKey, pguidValue);
  }

  HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID guidKey, UINT32* pcchLength) override {
    return Read<AttributeString>("IMFAttributes::GetStringLength", guidKey, pcchLength,
                                 [&](const AttributeString& text) {
                                   *pcchLength = static_cast<UINT32>(text.size());
                                   return S_OK;
                                 });
  }

  HRESULT STDMETHODCALLTYPE GetString(REFGUID guidKey, LPWSTR pwszValue, UINT32 cchBufSize,
                                      UINT32* pcchLength) override {
    return Read<AttributeString>("IMFAttributes::GetString", guidKey, pwszValue,
                                 [&](const AttributeString& text) {
                                   if (text.size() >= cchBufSize) return E_NOT_SUFFICIENT_BUFFER;
                                   text.copy(pwszValue, text.size());
                                   pwszValue[text.size()] = 0;
                                   if (pcchLength != nullptr) *pcchLength = static_cast<UINT32>(text.size());
                                   return S_OK;
                                 });
  }

  HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID guidKey, LPWSTR* ppwszValue,
                                               UINT32* pcchLength) override {
    return Read<AttributeString>("IMFAttributes::GetAllocatedString", guidKey, ppwszValue,
                                 [&](const AttributeString& text) {
                                   if (pcchLength == nullptr) return E_POINTER;
                                   *ppwszValue = AllocatedCopy(text);
                                   if (*ppwszValue == nullptr) return E_OUTOFMEMORY;
                                   *pcchLength = static_cast<UINT32>(text.size());
                                   return S_OK;
                                 });
  }

  HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID guidKey, UINT32* pcbBlobSize) override {
    return Read<AttributeBlob>("IMFAttributes::GetBlobSize", guidKey, pcbBlobSize,
                               [&](const AttributeBlob& blob) {
                                 *pcbBlobSize = static_cast<UINT32>(blob.size());
                                 return S_OK;
                               });
  }

  HRESULT STDMETHODCALLTYPE GetBlob(REFGUID guidKey, UINT8* pBuf, UINT32 cbBufSize,
                                    UINT32* pcbBlobSize) override {
    return Read<AttributeBlob>("IMFAttributes::GetBlob", guidKey, pBuf, [&](const AttributeBlob& blob) {
      if (blob.size() > cbBufSize) return E_NOT_SUFFICIENT_BUFFER;
      std::copy(blob.begin(), blob.end(), pBuf);
      if (pcbBlobSize != nullptr) *pcbBlobSize = static_cast<UINT32>(blob.size());
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID guidKey, UINT8** ppBuf, UINT32* pcbSize) override {
    return Read<AttributeBlob>("IMFAttributes::GetAllocatedBlob", guidKey, ppBuf,
                               [&](const AttributeBlob& blob) {
                                 if (pcbSize == nullptr) return E_POINTER;
                                 *ppBuf = AllocatedCopy(blob);
                                 if (*ppBuf == nullptr) return E_OUTOFMEMORY;
                                 *pcbSize = static_cast<UINT32>(blob.size());
                                 return S_OK;
                               });
  }

  HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID guidKey, REFIID riid, LPVOID* ppv) override {
    return Read<AttributeUnknown>("IMFAttributes::GetUnknown", guidKey, ppv,
                                  [&](const AttributeUnknown& object) {
                                    *ppv = nullptr;
                                    return object.get()->QueryInterface(riid, ppv);
                                  });
  }

  HRESULT STDMETHODCALLTYPE SetItem(REFGUID guidKey, REFPROPVARIANT Value) override {
    if (const HRESULT scripted = Enter("IMFAttributes::SetItem"); scripted != S_OK) return scripted;
    AttributeValue value;
    if (const HRESULT hr = FromPropVariant(Value, &value); FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    items_.Set(guidKey, std::move(value));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID guidKey) override {
    if (const HRESULT scripted = Enter("IMFAttributes::DeleteItem"); scripted != S_OK) return scripted;
    std::lock_guard lock(mutex_);
    items_.Delete(guidKey);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DeleteAllItems() override {
    if (const HRESULT scripted = Enter("IMFAttributes::DeleteAllItems"); scripted != S_OK) return scripted;
    std::lock_guard lock(mutex_);
    items_.Clear();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID guidKey, UINT32 unValue) override {
    return Set("IMFAttributes::SetUINT32", guidKey, AttributeValue{unValue});
  }
  HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID guidKey, UINT64 unValue) override {
    return Set("IMFAttributes::SetUINT64", guidKey, AttributeValue{unValue});
  }
  HRESULT STDMETHODCALLTYPE SetDouble(REFGUID guidKey, double fValue) override {
    return Set("IMFAttributes::SetDouble", guidKey, AttributeValue{fValue});
  }
  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guidKey, REFGUID guidValue) override {
    return Set("IMFAttributes::SetGUID", guidKey, AttributeValue{guidValue});
  }
  HRESULT STDMETHODCALLTYPE SetString(REFGUID guidKey, LPCWSTR wszValue) override {
    if (wszValue == nullptr) return E_POINTER;
    return Set("IMFAttributes::SetString", guidKey, AttributeValue{AttributeString(wszValue)});
  }
  HRESULT STDMETHODCALLTYPE SetBlob(REFGUID guidKey, const UINT8* pBuf, UINT32 cbBufSize) override {
    if (pBuf == nullptr && cbBufSize != 0) return E_POINTER;
    return Set("IMFAttributes::SetBlob", guidKey,
               AttributeValue{cbBufSize == 0 ? AttributeBlob{} : AttributeBlob(pBuf, pBuf + cbBufSize)});
  }
  HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID guidKey, IUnknown* pUnknown) override {
    return Set("IMFAttributes::SetUnknown", guidKey, AttributeValue{AttributeUnknown(pUnknown)});
  }

  HRESULT STDMETHODCALLTYPE LockStore() override {
    if (const HRESULT scripted = Enter("IMFAttributes::LockStore"); scripted != S_OK) return scripted;
    mutex_.lock();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UnlockStore() override {
    if (const HRESULT scripted = Enter("IMFAttributes::UnlockStore"); scripted != S_OK) return scripted;
    mutex_.unlock();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCount(UINT32* pcItems) override {
    if (const HRESULT scripted = Enter("IMFAttributes::GetCount"); scripted != S_OK) return scripted;
    if (pcItems == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *pcItems = static_cast<UINT32>(items_.size());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32 unIndex, GUID* pguidKey, PROPVARIANT* pValue) override {
    if (const HRESULT scripted = Enter("IMFAttributes::GetItemByIndex"); scripted != S_OK) return scripted;
    if (pguidKey == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (unIndex >= items_.size()) return E_INVALIDARG;
    const auto& [key, value] = items_.at(unIndex);
    *pguidKey = key;
    return pValue == nullptr ? S_OK : ToPropVariant(value, pValue);
  }

  // A copy of the items, for objects that compare or clone themselves and for the stand-in's own records:
  // no script fires and no call is recorded.
  AttributeList Items() {
    std::lock_guard lock(mutex_);
    return items_;
  }

  HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* pDest) override {
    if (const HRESULT scripted = Enter("IMFAttributes::CopyAllItems"); scripted != S_OK) return scripted;
    if (pDest == nullptr) return E_POINTER;
    AttributeList copy;
    {
      std::lock_guard lock(mutex_);
      copy = items_;
    }
    return copy.WriteTo(pDest);
  }

 protected:
  AttributeStore() = default;
  ~AttributeStore() = default;

  // Scripts and records of every attribute call name the object through its IMFAttributes pointer.
  HRESULT Enter(std::string_view operation) {
    return detail::ScriptedHResult(operation, TargetOf(static_cast<IMFAttributes*>(this)));
  }

 private:
  template <class T>
  HRESULT Get(std::string_view operation, REFGUID key, T* out) {
    return Read<T>(operation, key, out, [&](const T& value) {
      *out = value;
      return S_OK;
    });
  }

  // Runs `use` on the key's value of type T, after the script, the out pointer and the lookup passed.
  template <class T, class Out, class Use>
  HRESULT Read(std::string_view operation, REFGUID key, Out* out, Use use) {
    if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
    if (out == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    const AttributeValue* value = items_.Find(key);
    if (value == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    const T* typed = std::get_if<T>(value);
    return typed == nullptr ? MF_E_INVALIDTYPE : use(*typed);
  }

  HRESULT Set(std::string_view operation, REFGUID key, AttributeValue value) {
    if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
    std::lock_guard lock(mutex_);
    items_.Set(key, std::move(value));
    return S_OK;
  }

  std::recursive_mutex mutex_;
  AttributeList items_;
};

}  // namespace winsim
