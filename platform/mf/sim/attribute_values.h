#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/mf.h"
#include "platform/sim/mf_control.h"

namespace winsim {

using AttributeString = std::basic_string<WCHAR>;
using AttributeBlob = std::vector<UINT8>;

// An interface held as an attribute: the store keeps a reference; equal when it is the same pointer.
class AttributeUnknown {
 public:
  explicit AttributeUnknown(IUnknown* object) : object_(object) {}
  IUnknown* get() const { return object_.Get(); }
  friend bool operator==(const AttributeUnknown& a, const AttributeUnknown& b) { return a.get() == b.get(); }

 private:
  Microsoft::WRL::ComPtr<IUnknown> object_;
};

using AttributeValue =
    std::variant<UINT32, UINT64, double, GUID, AttributeString, AttributeBlob, AttributeUnknown>;

MF_ATTRIBUTE_TYPE TypeOf(const AttributeValue& value);

// A PROPVARIANT of the caller's, owning its own copy of strings, blobs and a reference of its own.
HRESULT ToPropVariant(const AttributeValue& value, PROPVARIANT* out);

// MF_E_INVALIDTYPE for a PROPVARIANT type that no attribute can hold.
HRESULT FromPropVariant(const PROPVARIANT& in, AttributeValue* out);

// Copies in CoTaskMemAlloc'ed memory, a string with its terminator; nullptr when out of memory.
LPWSTR AllocatedCopy(const AttributeString& text);
UINT8* AllocatedCopy(const AttributeBlob& blob);

// The items of one store in the order they were first set, which is the order GetItemByIndex counts.
class AttributeList {
 public:
  using Item = std::pair<GUID, AttributeValue>;

  const AttributeValue* Find(REFGUID key) const;
  void Set(REFGUID key, AttributeValue value);
  void Delete(REFGUID key);
  void Clear() { items_.clear(); }
  std::size_t size() const { return items_.size(); }
  const Item& at(std::size_t index) const { return items_.at(index); }

  // How IMFAttributes::Compare matches these items (ours) with `theirs`; false for an unknown match type.
  bool Matches(const AttributeList& theirs, MF_ATTRIBUTES_MATCH_TYPE match, bool* result) const;
  // True when every item here is in `other` with an equal value.
  bool ContainedIn(const AttributeList& other) const;

  HRESULT ReadFrom(IMFAttributes* source);
  // Replaces everything `dest` holds with these items.
  HRESULT WriteTo(IMFAttributes* dest) const;

 private:
  // A handful of keys per object: a list beats a map.
  std::vector<Item> items_;
};

// The items as winsim::MediaTypeRecord hands them to tests.
MediaTypeRecord RecordOf(const AttributeList& items);

}  // namespace winsim
