// The generic half of IMFAttributes, which a COM object of ours carrying attributes is called through:
// items as PROPVARIANTs, comparisons, enumeration, copies and allocated results, and media type equality.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "mf_test_support.h"
#include "platform/mf.h"

namespace {

using namespace mf_testing;

constexpr GUID kCount = quorv_com_detail::parse_guid("0b6f2d1e-83a4-4c57-9e21-6d4f8a3b2c10");
constexpr GUID kName = quorv_com_detail::parse_guid("1c7a3e2f-94b5-4d68-8f32-7e5a9b4c3d21");
constexpr GUID kBytes = quorv_com_detail::parse_guid("2d8b4f30-a5c6-4e79-9043-8f6bac5d4e32");
constexpr GUID kMissing = quorv_com_detail::parse_guid("3e9c5041-b6d7-4f8a-a154-907cbd6e5f43");
constexpr UINT8 kBlob[] = {1, 2, 3, 4, 5};
constexpr WCHAR kText[] = {'c', 'a', 'm', 0};

ComPtr<IMFAttributes> Filled() {
  ComPtr<IMFAttributes> attributes;
  EXPECT_EQ(MFCreateAttributes(attributes.GetAddressOf(), 3), S_OK);
  EXPECT_EQ(attributes->SetUINT32(kCount, 3), S_OK);
  EXPECT_EQ(attributes->SetString(kName, kText), S_OK);
  EXPECT_EQ(attributes->SetBlob(kBytes, kBlob, sizeof(kBlob)), S_OK);
  return attributes;
}

TEST(MFAttributeStore, ItemsReadBackAsPropVariantsWithTheirTypes) {
  ComPtr<IMFAttributes> attributes = Filled();
  struct Case {
    GUID key;
    MF_ATTRIBUTE_TYPE type;
  };
  for (const Case& c : {Case{kCount, MF_ATTRIBUTE_UINT32}, Case{kName, MF_ATTRIBUTE_STRING},
                        Case{kBytes, MF_ATTRIBUTE_BLOB}}) {
    MF_ATTRIBUTE_TYPE type{};
    EXPECT_EQ(attributes->GetItemType(c.key, &type), S_OK);
    EXPECT_EQ(type, c.type);
    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_EQ(attributes->GetItem(c.key, &value), S_OK);
    EXPECT_EQ(value.vt, c.type);
    BOOL same = FALSE;
    EXPECT_EQ(attributes->CompareItem(c.key, value, &same), S_OK);
    EXPECT_TRUE(same);
    EXPECT_EQ(PropVariantClear(&value), S_OK);
  }
  EXPECT_EQ(attributes->GetItem(kMissing, nullptr), MF_E_ATTRIBUTENOTFOUND);
  PROPVARIANT other;
  PropVariantInit(&other);
  other.vt = VT_UI4;
  other.ulVal = 4;
  BOOL same = TRUE;
  EXPECT_EQ(attributes->CompareItem(kCount, other, &same), S_OK);
  EXPECT_FALSE(same);
  EXPECT_EQ(attributes->SetItem(kMissing, other), S_OK);
  UINT32 stored = 0;
  EXPECT_EQ(attributes->GetUINT32(kMissing, &stored), S_OK);
  EXPECT_EQ(stored, 4u);
}

TEST(MFAttributeStore, CountsEnumeratesDeletesAndCopiesItsItems) {
  ComPtr<IMFAttributes> attributes = Filled();
  UINT32 count = 0;
  ASSERT_EQ(attributes->GetCount(&count), S_OK);
  ASSERT_EQ(count, 3u);
  std::vector<GUID> keys;
  for (UINT32 i = 0; i < count; ++i) {
    GUID key{};
    ASSERT_EQ(attributes->GetItemByIndex(i, &key, nullptr), S_OK);
    keys.push_back(key);
  }
  for (const GUID& stored : {kCount, kName, kBytes}) EXPECT_EQ(std::ranges::count(keys, stored), 1);
  GUID key{};
  EXPECT_EQ(attributes->GetItemByIndex(count, &key, nullptr), E_INVALIDARG);

  ComPtr<IMFAttributes> copy;
  ASSERT_EQ(MFCreateAttributes(copy.GetAddressOf(), 1), S_OK);
  ASSERT_EQ(copy->SetUINT32(kMissing, 9), S_OK);
  ASSERT_EQ(attributes->CopyAllItems(copy.Get()), S_OK);
  BOOL equal = FALSE;
  EXPECT_EQ(attributes->Compare(copy.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &equal), S_OK);
  EXPECT_TRUE(equal) << "the copy replaces what the destination held";

  ASSERT_EQ(copy->DeleteItem(kName), S_OK);
  EXPECT_EQ(copy->DeleteItem(kName), S_OK);
  ASSERT_EQ(copy->GetCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(copy->DeleteAllItems(), S_OK);
  ASSERT_EQ(copy->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST(MFAttributeStore, CompareFollowsTheMatchType) {
  ComPtr<IMFAttributes> ours = Filled();
  ComPtr<IMFAttributes> theirs = Filled();
  ASSERT_EQ(theirs->DeleteItem(kBytes), S_OK);
  ASSERT_EQ(theirs->SetUINT32(kMissing, 1), S_OK);
  // Ours: count, name, bytes. Theirs: count, name, and a key ours lacks.
  struct Case {
    MF_ATTRIBUTES_MATCH_TYPE match;
    BOOL expected;
  };
  const Case cases[] = {{MF_ATTRIBUTES_MATCH_OUR_ITEMS, FALSE},
                        {MF_ATTRIBUTES_MATCH_THEIR_ITEMS, FALSE},
                        {MF_ATTRIBUTES_MATCH_ALL_ITEMS, FALSE},
                        {MF_ATTRIBUTES_MATCH_INTERSECTION, TRUE},
                        {MF_ATTRIBUTES_MATCH_SMALLER, FALSE}};
  for (const Case& c : cases) {
    BOOL result = !c.expected;
    EXPECT_EQ(ours->Compare(theirs.Get(), c.match, &result), S_OK);
    EXPECT_EQ(result, c.expected) << "match type " << c.match;
  }
  ASSERT_EQ(theirs->DeleteItem(kMissing), S_OK);
  BOOL result = FALSE;
  EXPECT_EQ(ours->Compare(theirs.Get(), MF_ATTRIBUTES_MATCH_SMALLER, &result), S_OK);
  EXPECT_TRUE(result) << "their two items are among ours";
}

TEST(MFAttributeStore, AllocatedResultsAreTheCallersToFree) {
  ComPtr<IMFAttributes> attributes = Filled();
  UINT8* blob = nullptr;
  UINT32 size = 0;
  ASSERT_EQ(attributes->GetAllocatedBlob(kBytes, &blob, &size), S_OK);
  ASSERT_EQ(size, sizeof(kBlob));
  EXPECT_EQ(std::memcmp(blob, kBlob, size), 0);
  CoTaskMemFree(blob);

  LPWSTR text = nullptr;
  UINT32 length = 0;
  ASSERT_EQ(attributes->GetAllocatedString(kName, &text, &length), S_OK);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(std::memcmp(text, kText, sizeof(kText)), 0);
  CoTaskMemFree(text);

  WCHAR small[3] = {};
  EXPECT_EQ(attributes->GetString(kName, small, 3, nullptr), E_NOT_SUFFICIENT_BUFFER);
  EXPECT_EQ(attributes->GetAllocatedBlob(kCount, &blob, &size), MF_E_INVALIDTYPE);
}

TEST(MFAttributeStore, AnInterfaceAttributeAnswersQueryInterface) {
  ComPtr<IMFAttributes> attributes = Filled();
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  ASSERT_EQ(attributes->SetUnknown(kMissing, type.Get()), S_OK);
  ComPtr<IMFMediaType> back;
  EXPECT_EQ(attributes->GetUnknown(kMissing, IID_PPV_ARGS(back.GetAddressOf())), S_OK);
  EXPECT_EQ(back.Get(), type.Get());
}

ComPtr<IMFMediaType> Nv12(UINT32 width) {
  ComPtr<IMFMediaType> type;
  EXPECT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  EXPECT_EQ(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
  EXPECT_EQ(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12), S_OK);
  EXPECT_EQ(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, 720), S_OK);
  return type;
}

TEST(MFMediaTypeIsEqual, FlagsSayInWhatTheTypesAgree) {
  constexpr DWORD kAll = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                         MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
  constexpr auto kAllBut = [](DWORD missing) { return kAll & ~missing; };
  struct Case {
    const char* name;
    void (*change)(IMFMediaType*);
    DWORD flags;
  };
  const Case cases[] = {
      {"same", [](IMFMediaType*) {}, kAll},
      {"fewer attributes", [](IMFMediaType* t) { t->DeleteItem(MF_MT_FRAME_SIZE); }, kAll},
      {"other size", [](IMFMediaType* t) { MFSetAttributeSize(t, MF_MT_FRAME_SIZE, 640, 720); },
       kAllBut(MF_MEDIATYPE_EQUAL_FORMAT_DATA)},
      {"other subtype", [](IMFMediaType* t) { t->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32); },
       kAllBut(MF_MEDIATYPE_EQUAL_FORMAT_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_DATA)},
      {"user data", [](IMFMediaType* t) { t->SetBlob(MF_MT_USER_DATA, kBlob, sizeof(kBlob)); },
       kAllBut(MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IMFMediaType> ours = Nv12(1280);
    ComPtr<IMFMediaType> theirs = Nv12(1280);
    c.change(theirs.Get());
    DWORD flags = 0;
    EXPECT_EQ(ours->IsEqual(theirs.Get(), &flags), c.flags == kAll ? S_OK : S_FALSE);
    EXPECT_EQ(flags, c.flags);
  }
}

TEST(MFMediaTypeIsEqual, NeedsAMajorTypeOnBothSides) {
  ComPtr<IMFMediaType> ours = Nv12(1280);
  ComPtr<IMFMediaType> bare;
  ASSERT_EQ(MFCreateMediaType(bare.GetAddressOf()), S_OK);
  DWORD flags = 0;
  EXPECT_EQ(ours->IsEqual(bare.Get(), &flags), E_INVALIDARG);
  GUID major{};
  EXPECT_EQ(ours->GetMajorType(&major), S_OK);
  EXPECT_EQ(major, MFMediaType_Video);
}

}  // namespace
