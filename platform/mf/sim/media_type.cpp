#include "stand_in_attributes.h"

namespace winsim {

namespace {

inline constexpr GUID kFrameRateRangeMin =
    quorv_com_detail::parse_guid("d2e7558c-dc1f-403f-9a72-d28bb1eb3b5e");
inline constexpr GUID kFrameRateRangeMax =
    quorv_com_detail::parse_guid("e3371d41-b4cf-4a05-bd4e-20b88bb2c4d6");

// Equal when both hold the same value or neither holds the key.
bool SameItem(const AttributeList& a, const AttributeList& b, REFGUID key) {
  const AttributeValue* ours = a.Find(key);
  const AttributeValue* theirs = b.Find(key);
  return ours == nullptr || theirs == nullptr ? ours == theirs : *ours == *theirs;
}

// The format data IsEqual compares: everything but the user data and the frame rate ranges.
AttributeList FormatData(AttributeList items) {
  for (const GUID& key : {MF_MT_USER_DATA, kFrameRateRangeMin, kFrameRateRangeMax}) items.Delete(key);
  return items;
}

}  // namespace

HRESULT StandInMediaType::GetMajorType(GUID* pguidMajorType) {
  if (const HRESULT scripted = Enter("IMFMediaType::GetMajorType"); scripted != S_OK) return scripted;
  if (pguidMajorType == nullptr) return E_POINTER;
  // Items() is a copy taken under the store's lock; it must outlive what Find points into.
  const AttributeList items = Items();
  const AttributeValue* major = items.Find(MF_MT_MAJOR_TYPE);
  const GUID* guid = major == nullptr ? nullptr : std::get_if<GUID>(major);
  if (guid == nullptr) return MF_E_ATTRIBUTENOTFOUND;
  *pguidMajorType = *guid;
  return S_OK;
}

HRESULT StandInMediaType::IsCompressedFormat(BOOL* pfCompressed) {
  if (const HRESULT scripted = Enter("IMFMediaType::IsCompressedFormat"); scripted != S_OK) return scripted;
  if (pfCompressed == nullptr) return E_POINTER;
  // A type is uncompressed when it says its samples are all independent.
  const AttributeList items = Items();
  const AttributeValue* independent = items.Find(MF_MT_ALL_SAMPLES_INDEPENDENT);
  const UINT32* flag = independent == nullptr ? nullptr : std::get_if<UINT32>(independent);
  *pfCompressed = flag != nullptr && *flag != 0 ? FALSE : TRUE;
  return S_OK;
}

HRESULT StandInMediaType::IsEqual(IMFMediaType* pIMediaType, DWORD* pdwFlags) {
  if (const HRESULT scripted = Enter("IMFMediaType::IsEqual"); scripted != S_OK) return scripted;
  if (pIMediaType == nullptr || pdwFlags == nullptr) return E_POINTER;
  *pdwFlags = 0;
  const AttributeList ours = Items();
  AttributeList theirs;
  if (const HRESULT hr = theirs.ReadFrom(pIMediaType); FAILED(hr)) return hr;
  if (ours.Find(MF_MT_MAJOR_TYPE) == nullptr || theirs.Find(MF_MT_MAJOR_TYPE) == nullptr) return E_INVALIDARG;
  bool format_data = false;
  FormatData(ours).Matches(FormatData(theirs), MF_ATTRIBUTES_MATCH_SMALLER, &format_data);
  const DWORD flags = (SameItem(ours, theirs, MF_MT_MAJOR_TYPE) ? MF_MEDIATYPE_EQUAL_MAJOR_TYPES : 0) |
                      (SameItem(ours, theirs, MF_MT_SUBTYPE) ? MF_MEDIATYPE_EQUAL_FORMAT_TYPES : 0) |
                      (format_data ? MF_MEDIATYPE_EQUAL_FORMAT_DATA : 0) |
                      (SameItem(ours, theirs, MF_MT_USER_DATA) ? MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA : 0);
  *pdwFlags = flags;
  constexpr DWORD kAll = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                         MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
  return flags == kAll ? S_OK : S_FALSE;
}

HRESULT StandInMediaType::GetRepresentation(GUID, LPVOID* ppvRepresentation) {
  if (ppvRepresentation != nullptr) *ppvRepresentation = nullptr;
  return E_NOTIMPL;
}

HRESULT StandInMediaType::FreeRepresentation(GUID, LPVOID) {
  return E_NOTIMPL;
}

}  // namespace winsim
