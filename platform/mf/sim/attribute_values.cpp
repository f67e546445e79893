#include "attribute_values.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

namespace winsim {

namespace {

template <class Char>
Char* CopyToTaskMemory(const Char* data, std::size_t count, std::size_t extra_zeros) {
  auto* copy = static_cast<Char*>(CoTaskMemAlloc((count + extra_zeros) * sizeof(Char)));
  if (copy == nullptr) return nullptr;
  if (count != 0) std::memcpy(copy, data, count * sizeof(Char));
  std::fill_n(copy + count, extra_zeros, Char{});
  return copy;
}

}  // namespace

MF_ATTRIBUTE_TYPE TypeOf(const AttributeValue& value) {
  constexpr MF_ATTRIBUTE_TYPE kTypes[] = {MF_ATTRIBUTE_UINT32,  MF_ATTRIBUTE_UINT64, MF_ATTRIBUTE_DOUBLE,
                                          MF_ATTRIBUTE_GUID,    MF_ATTRIBUTE_STRING, MF_ATTRIBUTE_BLOB,
                                          MF_ATTRIBUTE_IUNKNOWN};
  return kTypes[value.index()];
}

HRESULT ToPropVariant(const AttributeValue& value, PROPVARIANT* out) {
  PropVariantInit(out);
  PROPVARIANT result{};
  result.vt = static_cast<VARTYPE>(TypeOf(value));
  if (const auto* u32 = std::get_if<UINT32>(&value)) {
    result.ulVal = *u32;
  } else if (const auto* u64 = std::get_if<UINT64>(&value)) {
    result.uhVal.QuadPart = *u64;
  } else if (const auto* number = std::get_if<double>(&value)) {
    result.dblVal = *number;
  } else if (const auto* guid = std::get_if<GUID>(&value)) {
    result.puuid = CopyToTaskMemory(guid, 1, 0);
    if (result.puuid == nullptr) return E_OUTOFMEMORY;
  } else if (const auto* text = std::get_if<AttributeString>(&value)) {
    result.pwszVal = AllocatedCopy(*text);
    if (result.pwszVal == nullptr) return E_OUTOFMEMORY;
  } else if (const auto* blob = std::get_if<AttributeBlob>(&value)) {
    result.caub.cElems = static_cast<ULONG>(blob->size());
    result.caub.pElems = AllocatedCopy(*blob);
    if (result.caub.pElems == nullptr) return E_OUTOFMEMORY;
  } else {
    result.punkVal = std::get<AttributeUnknown>(value).get();
    if (result.punkVal != nullptr) result.punkVal->AddRef();
  }
  *out = result;
  return S_OK;
}

HRESULT FromPropVariant(const PROPVARIANT& in, AttributeValue* out) {
  switch (in.vt) {
    case MF_ATTRIBUTE_UINT32:
      *out = UINT32{in.ulVal};
      return S_OK;
    case MF_ATTRIBUTE_UINT64:
      *out = UINT64{in.uhVal.QuadPart};
      return S_OK;
    case MF_ATTRIBUTE_DOUBLE:
      *out = in.dblVal;
      return S_OK;
    case MF_ATTRIBUTE_GUID:
      if (in.puuid == nullptr) return E_POINTER;
      *out = *in.puuid;
      return S_OK;
    case MF_ATTRIBUTE_STRING:
      if (in.pwszVal == nullptr) return E_POINTER;
      *out = AttributeString(in.pwszVal);
      return S_OK;
    case MF_ATTRIBUTE_BLOB:
      if (in.caub.pElems == nullptr && in.caub.cElems != 0) return E_POINTER;
      *out = AttributeBlob(in.caub.pElems, in.caub.pElems + in.caub.cElems);
      return S_OK;
    case MF_ATTRIBUTE_IUNKNOWN:
      *out = AttributeUnknown(in.punkVal);
      return S_OK;
    default:
      return MF_E_INVALIDTYPE;
  }
}

LPWSTR AllocatedCopy(const AttributeString& text) {
  return CopyToTaskMemory(text.data(), text.size(), 1);
}

UINT8* AllocatedCopy(const AttributeBlob& blob) {
  // One byte even for an empty blob, so that success always hands out memory to free.
  return CopyToTaskMemory(blob.data(), blob.size(), blob.empty() ? 1 : 0);
}

const AttributeValue* AttributeList::Find(REFGUID key) const {
  for (const auto& [stored_key, stored] : items_) {
    if (stored_key == key) return &stored;
  }
  return nullptr;
}

void AttributeList::Set(REFGUID key, AttributeValue value) {
  for (auto& [stored_key, stored] : items_) {
    if (stored_key == key) {
      stored = std::move(value);
      return;
    }
  }
  items_.emplace_back(key, std::move(value));
}

void AttributeList::Delete(REFGUID key) {
  std::erase_if(items_, [&](const Item& item) { return item.first == key; });
}

bool AttributeList::ContainedIn(const AttributeList& other) const {
  return std::ranges::all_of(items_, [&](const Item& item) {
    const AttributeValue* theirs = other.Find(item.first);
    return theirs != nullptr && *theirs == item.second;
  });
}

bool AttributeList::Matches(const AttributeList& theirs, MF_ATTRIBUTES_MATCH_TYPE match, bool* result) const {
  switch (match) {
    case MF_ATTRIBUTES_MATCH_OUR_ITEMS:
      *result = ContainedIn(theirs);
      return true;
    case MF_ATTRIBUTES_MATCH_THEIR_ITEMS:
      *result = theirs.ContainedIn(*this);
      return true;
    case MF_ATTRIBUTES_MATCH_ALL_ITEMS:
      *result = size() == theirs.size() && ContainedIn(theirs);
      return true;
    case MF_ATTRIBUTES_MATCH_INTERSECTION:
      *result = std::ranges::all_of(items_, [&](const Item& item) {
        const AttributeValue* other = theirs.Find(item.first);
        return other == nullptr || *other == item.second;
      });
      return true;
    case MF_ATTRIBUTES_MATCH_SMALLER:
      *result = size() <= theirs.size() ? ContainedIn(theirs) : theirs.ContainedIn(*this);
      return true;
  }
  return false;
}

HRESULT AttributeList::ReadFrom(IMFAttributes* source) {
  items_.clear();
  UINT32 count = 0;
  if (const HRESULT hr = source->GetCount(&count); FAILED(hr)) return hr;
  for (UINT32 i = 0; i < count; ++i) {
    GUID key{};
    PROPVARIANT value;
    PropVariantInit(&value);
    HRESULT hr = source->GetItemByIndex(i, &key, &value);
    AttributeValue converted;
    if (SUCCEEDED(hr)) hr = FromPropVariant(value, &converted);
    PropVariantClear(&value);
    if (FAILED(hr)) return hr;
    items_.emplace_back(key, std::move(converted));
  }
  return S_OK;
}

HRESULT AttributeList::WriteTo(IMFAttributes* dest) const {
  if (const HRESULT hr = dest->DeleteAllItems(); FAILED(hr)) return hr;
  for (const auto& [key, value] : items_) {
    PROPVARIANT converted;
    HRESULT hr = ToPropVariant(value, &converted);
    if (SUCCEEDED(hr)) hr = dest->SetItem(key, converted);
    PropVariantClear(&converted);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

MediaTypeRecord RecordOf(const AttributeList& items) {
  MediaTypeRecord record;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [key, value] = items.at(i);
    std::visit(
        [&, key = key](const auto& held) {
          using Held = std::decay_t<decltype(held)>;
          if constexpr (std::is_same_v<Held, AttributeUnknown>) {
            record.items.emplace_back(key, MediaTypeRecord::Interface{});
          } else {
            record.items.emplace_back(key, MediaTypeRecord::Value(std::in_place_type<Held>, held));
          }
        },
        value);
  }
  return record;
}

}  // namespace winsim
