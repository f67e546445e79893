#include <gtest/gtest.h>

#include <vector>

#include "mf_test_support.h"
#include "platform/mf.h"

namespace {

using Microsoft::WRL::ComPtr;

// A key of our own, so that no attribute the platform sets by itself interferes.
constexpr GUID kKey = quorv_com_detail::parse_guid("5d1c9a4e-7b3f-4e21-9c6a-0f8e2d4b7a13");
constexpr UINT8 kBlobBytes[] = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0xC0, 0x1F};

enum class Kind { kUint32, kUint64, kGuid, kBlobValue };

void Store(IMFAttributes* attributes, Kind kind) {
  switch (kind) {
    case Kind::kUint32:
      ASSERT_EQ(attributes->SetUINT32(kKey, 7), S_OK);
      break;
    case Kind::kUint64:
      ASSERT_EQ(attributes->SetUINT64(kKey, UINT64{1} << 40), S_OK);
      break;
    case Kind::kGuid:
      ASSERT_EQ(attributes->SetGUID(kKey, MFVideoFormat_NV12), S_OK);
      break;
    case Kind::kBlobValue:
      ASSERT_EQ(attributes->SetBlob(kKey, kBlobBytes, sizeof(kBlobBytes)), S_OK);
      break;
  }
}

// What reading the key as `kind` answers.
HRESULT Read(IMFAttributes* attributes, Kind kind) {
  UINT32 u32 = 0;
  UINT64 u64 = 0;
  GUID guid{};
  UINT8 blob[sizeof(kBlobBytes)] = {};
  switch (kind) {
    case Kind::kUint32:
      return attributes->GetUINT32(kKey, &u32);
    case Kind::kUint64:
      return attributes->GetUINT64(kKey, &u64);
    case Kind::kGuid:
      return attributes->GetGUID(kKey, &guid);
    case Kind::kBlobValue:
      return attributes->GetBlob(kKey, blob, sizeof(blob), nullptr);
  }
  return E_FAIL;
}

constexpr Kind kKinds[] = {Kind::kUint32, Kind::kUint64, Kind::kGuid, Kind::kBlobValue};

TEST(MFAttributes, ATypedGetterFindsOnlyItsOwnTypeAndAMissingKeyIsNotFound) {
  for (const Kind stored : kKinds) {
    ComPtr<IMFAttributes> attributes;
    ASSERT_EQ(MFCreateAttributes(attributes.GetAddressOf(), 1), S_OK);
    for (const Kind read : kKinds) EXPECT_EQ(Read(attributes.Get(), read), MF_E_ATTRIBUTENOTFOUND);
    Store(attributes.Get(), stored);
    for (const Kind read : kKinds) {
      SCOPED_TRACE(testing::Message()
                   << "stored " << static_cast<int>(stored) << ", read " << static_cast<int>(read));
      EXPECT_EQ(Read(attributes.Get(), read), read == stored ? S_OK : MF_E_INVALIDTYPE);
    }
    UINT32 size = 0;
    EXPECT_EQ(attributes->GetBlobSize(kKey, &size), stored == Kind::kBlobValue ? S_OK : MF_E_INVALIDTYPE);
  }
}

TEST(MFAttributes, SettingAKeyReplacesItsValueWhateverTheType) {
  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(MFCreateAttributes(attributes.GetAddressOf(), 0), S_OK);
  ASSERT_EQ(attributes->SetUINT32(kKey, 1), S_OK);
  ASSERT_EQ(attributes->SetUINT32(kKey, 2), S_OK);
  UINT32 u32 = 0;
  EXPECT_EQ(attributes->GetUINT32(kKey, &u32), S_OK);
  EXPECT_EQ(u32, 2u);
  ASSERT_EQ(attributes->SetGUID(kKey, MFVideoFormat_H264), S_OK);
  GUID guid{};
  EXPECT_EQ(attributes->GetGUID(kKey, &guid), S_OK);
  EXPECT_EQ(guid, MFVideoFormat_H264);
  EXPECT_EQ(attributes->GetUINT32(kKey, &u32), MF_E_INVALIDTYPE);
}

TEST(MFAttributes, ABlobComesBackWholeAndNeedsABufferOfItsSize) {
  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(MFCreateAttributes(attributes.GetAddressOf(), 1), S_OK);
  ASSERT_EQ(attributes->SetBlob(kKey, kBlobBytes, sizeof(kBlobBytes)), S_OK);
  UINT32 size = 0;
  ASSERT_EQ(attributes->GetBlobSize(kKey, &size), S_OK);
  ASSERT_EQ(size, sizeof(kBlobBytes));

  std::vector<UINT8> read(size + 4, 0xEE);
  UINT32 written = 0;
  EXPECT_EQ(attributes->GetBlob(kKey, read.data(), static_cast<UINT32>(read.size()), &written), S_OK);
  EXPECT_EQ(written, sizeof(kBlobBytes));
  EXPECT_EQ(std::vector<UINT8>(read.begin(), read.begin() + size),
            std::vector<UINT8>(std::begin(kBlobBytes), std::end(kBlobBytes)));
  EXPECT_EQ(read[size], 0xEE) << "GetBlob wrote past the blob";

  EXPECT_EQ(attributes->GetBlob(kKey, read.data(), size - 1, &written), E_NOT_SUFFICIENT_BUFFER);
}

TEST(MFAttributes, SizesAndRatiosPackTheFirstValueIntoTheHighHalf) {
  struct Case {
    const char* name;
    GUID key;
    UINT32 first;
    UINT32 second;
    bool ratio;
  };
  const Case cases[] = {
      {"frame size", MF_MT_FRAME_SIZE, 1920, 1080, false},
      {"frame rate", MF_MT_FRAME_RATE, 30000, 1001, true},
      {"pixel aspect ratio", MF_MT_PIXEL_ASPECT_RATIO, 1, 1, true},
      {"largest size", MF_MT_FRAME_SIZE, 0xFFFFFFFFu, 0xFFFFFFFEu, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
    ASSERT_EQ(c.ratio ? MFSetAttributeRatio(type.Get(), c.key, c.first, c.second)
                      : MFSetAttributeSize(type.Get(), c.key, c.first, c.second),
              S_OK);
    UINT64 packed = 0;
    ASSERT_EQ(type->GetUINT64(c.key, &packed), S_OK);
    EXPECT_EQ(packed, UINT64{c.first} << 32 | c.second);
    UINT32 first = 0;
    UINT32 second = 0;
    ASSERT_EQ(c.ratio ? MFGetAttributeRatio(type.Get(), c.key, &first, &second)
                      : MFGetAttributeSize(type.Get(), c.key, &first, &second),
              S_OK);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

TEST(MFAttributes, ReadingAMissingSizeLeavesTheOutputsAlone) {
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  UINT32 width = 11;
  UINT32 height = 22;
  EXPECT_EQ(MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height), MF_E_ATTRIBUTENOTFOUND);
  EXPECT_EQ(width, 11u);
  EXPECT_EQ(height, 22u);
}

TEST(MFMediaType, IsOneObjectWithItsAttributesAndHoldsAnEncoderOutputType) {
  ComPtr<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(type.As(&attributes), S_OK);
  EXPECT_EQ(static_cast<IMFAttributes*>(type.Get()), attributes.Get());
  ComPtr<IMFSample> not_a_sample;
  EXPECT_EQ(type.As(&not_a_sample), E_NOINTERFACE);

  ASSERT_EQ(attributes->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
  ASSERT_EQ(attributes->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264), S_OK);
  ASSERT_EQ(attributes->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive), S_OK);
  ASSERT_EQ(attributes->SetUINT32(MF_MT_MPEG2_PROFILE, 100), S_OK);
  ASSERT_EQ(attributes->SetUINT32(MF_MT_AVG_BITRATE, 8'000'000), S_OK);
  ASSERT_EQ(attributes->SetUINT32(MF_MT_DEFAULT_STRIDE, 1920 * 4), S_OK);

  GUID major{};
  GUID subtype{};
  UINT32 interlace = 0;
  UINT32 profile = 0;
  UINT32 bitrate = 0;
  UINT32 stride = 0;
  EXPECT_EQ(type->GetGUID(MF_MT_MAJOR_TYPE, &major), S_OK);
  EXPECT_EQ(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
  EXPECT_EQ(type->GetUINT32(MF_MT_INTERLACE_MODE, &interlace), S_OK);
  EXPECT_EQ(type->GetUINT32(MF_MT_MPEG2_PROFILE, &profile), S_OK);
  EXPECT_EQ(type->GetUINT32(MF_MT_AVG_BITRATE, &bitrate), S_OK);
  EXPECT_EQ(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride), S_OK);
  EXPECT_EQ(major, MFMediaType_Video);
  EXPECT_EQ(subtype, MFVideoFormat_H264);
  EXPECT_EQ(interlace, static_cast<UINT32>(MFVideoInterlace_Progressive));
  EXPECT_EQ(profile, 100u);
  EXPECT_EQ(bitrate, 8'000'000u);
  EXPECT_EQ(stride, 1920u * 4);
}

// The Windows build reads these from mfuuid, so the same table checks our declarations and the SDK's.
TEST(MFGuids, HaveThePublishedValues) {
  struct Case {
    const char* name;
    GUID value;
    GUID published;
  };
  using quorv_com_detail::parse_guid;
  const Case cases[] = {
      {"MF_MT_MAJOR_TYPE", MF_MT_MAJOR_TYPE, parse_guid("48eba18e-f8c9-4687-bf11-0a74c9f96a8f")},
      {"MF_MT_SUBTYPE", MF_MT_SUBTYPE, parse_guid("f7e34c9a-42e8-4714-b74b-cb29d72c35e5")},
      {"MF_MT_FRAME_SIZE", MF_MT_FRAME_SIZE, parse_guid("1652c33d-d6b2-4012-b834-72030849a37d")},
      {"MF_MT_FRAME_RATE", MF_MT_FRAME_RATE, parse_guid("c459a2e8-3d2c-4e44-b132-fee5156c7bb0")},
      {"MF_MT_PIXEL_ASPECT_RATIO", MF_MT_PIXEL_ASPECT_RATIO,
       parse_guid("c6376a1e-8d0a-4027-be45-6d9a0ad39bb6")},
      {"MF_MT_INTERLACE_MODE", MF_MT_INTERLACE_MODE, parse_guid("e2724bb8-e676-4806-b4b2-a8d6efb44ccd")},
      {"MF_MT_AVG_BITRATE", MF_MT_AVG_BITRATE, parse_guid("20332624-fb0d-4d9e-bd0d-cbf6786c102e")},
      {"MF_MT_DEFAULT_STRIDE", MF_MT_DEFAULT_STRIDE, parse_guid("644b4e48-1e02-4516-b0eb-c01ca9d49ac6")},
      {"MF_MT_MPEG2_PROFILE", MF_MT_MPEG2_PROFILE, parse_guid("ad76a80b-2d5c-4e0b-b375-64e520137036")},
      {"MF_MT_MPEG_SEQUENCE_HEADER", MF_MT_MPEG_SEQUENCE_HEADER,
       parse_guid("3c036de7-3ad0-4c9e-9216-ee6d6ac21cb3")},
      {"MFMediaType_Video", MFMediaType_Video, parse_guid("73646976-0000-0010-8000-00aa00389b71")},
      {"MFVideoFormat_RGB32", MFVideoFormat_RGB32, parse_guid("00000016-0000-0010-8000-00aa00389b71")},
      {"MFVideoFormat_NV12", MFVideoFormat_NV12, parse_guid("3231564e-0000-0010-8000-00aa00389b71")},
      {"MFVideoFormat_H264", MFVideoFormat_H264, parse_guid("34363248-0000-0010-8000-00aa00389b71")},
      {"MFSampleExtension_CleanPoint", MFSampleExtension_CleanPoint,
       parse_guid("9cdf01d8-a0f0-43ba-b077-eaa06cbd728a")},
      {"MFSampleExtension_Discontinuity", MFSampleExtension_Discontinuity,
       parse_guid("9cdf01d9-a0f0-43ba-b077-eaa06cbd728a")},
      {"IID IMFAttributes", __uuidof(IMFAttributes), parse_guid("2cd2d921-c447-44a7-a13c-4adabfc247e3")},
      {"IID IMFMediaType", __uuidof(IMFMediaType), parse_guid("44ae0fa8-ea31-4109-8d2e-4cae4997c555")},
      {"IID IMFMediaBuffer", __uuidof(IMFMediaBuffer), parse_guid("045fa593-8799-42b8-bc8d-8968c6453507")},
      {"IID IMFSample", __uuidof(IMFSample), parse_guid("c40a00f2-b93a-4d80-ae8c-5a1c634f58e4")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.published) << c.name;
  EXPECT_EQ(MF_VERSION, 0x20070u);
}

}  // namespace
