// What a new source offers: media types built from the host's published formats, its attribute stores
// and descriptors, and what creation says when the host's block is missing or wrong.

#include <gtest/gtest.h>
#include <platform/com.h>
#include <platform/mf.h>
#include <platform/sim/call_script.h>

#include <optional>
#include <string>
#include <vector>

#include "camera_host.h"
#include "camera_objects.h"
#include "common/system_error.h"

namespace quorv::vcam {
namespace {

using Microsoft::WRL::ComPtr;
using test::Block;
using test::CameraHost;
using test::make_block;

class CameraFormats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::use_private_object_namespace(); }
};

// The media types of a source's stream descriptor, in order.
std::vector<ComPtr<IMFMediaType>> offered_types(IMFMediaSource* source) {
  ComPtr<IMFPresentationDescriptor> presentation;
  EXPECT_EQ(source->CreatePresentationDescriptor(presentation.GetAddressOf()), S_OK);
  BOOL selected = FALSE;
  ComPtr<IMFStreamDescriptor> stream;
  ComPtr<IMFMediaTypeHandler> handler;
  EXPECT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, stream.GetAddressOf()), S_OK);
  EXPECT_TRUE(selected);
  EXPECT_EQ(stream->GetMediaTypeHandler(handler.GetAddressOf()), S_OK);
  DWORD count = 0;
  EXPECT_EQ(handler->GetMediaTypeCount(&count), S_OK);
  std::vector<ComPtr<IMFMediaType>> types(count);
  for (DWORD i = 0; i < count; ++i) EXPECT_EQ(handler->GetMediaTypeByIndex(i, types[i].GetAddressOf()), S_OK);
  return types;
}

struct Offer {
  UINT32 frame_width, frame_height;
  LONG visible_width, visible_height;
  UINT32 rate_num, rate_den;

  friend bool operator==(const Offer&, const Offer&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Offer& o) {
    return out << o.frame_width << "x" << o.frame_height << " showing " << o.visible_width << "x"
               << o.visible_height << " @" << o.rate_num << "/" << o.rate_den;
  }
};

Offer offer_of(IMFMediaType* type) {
  Offer offer{};
  MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &offer.frame_width, &offer.frame_height);
  MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &offer.rate_num, &offer.rate_den);
  MFVideoArea area{};
  UINT32 size = 0;
  type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&area), sizeof(area), &size);
  offer.visible_width = area.Area.cx;
  offer.visible_height = area.Area.cy;
  return offer;
}

struct OfferCase {
  const char* name;
  Block block;
  std::vector<Offer> offers;
};

class OfferedMediaTypes : public CameraFormats, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(OfferedMediaTypes, FollowThePublishedFormats) {
  CameraHost host(GetParam().block);
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);
  std::vector<Offer> offers;
  for (const auto& type : offered_types(source.Get())) offers.push_back(offer_of(type.Get()));
  EXPECT_EQ(offers, GetParam().offers);
  source->Shutdown();
}

std::vector<CameraFormat> sixty_four_formats() {
  std::vector<CameraFormat> formats;
  for (std::uint32_t i = 0; i < 64; ++i) formats.push_back({320 + 16 * i, 240, 30, 1});
  return formats;
}

std::vector<Offer> first_sixty_four_offers() {
  std::vector<Offer> offers{{1280, 720, 1280, 720, 30, 1}};
  for (std::uint32_t i = 0; i < 64; ++i) {
    const auto width = 320 + 16 * i;
    offers.push_back({width, 240, static_cast<LONG>(width), 240, 30, 1});
  }
  return offers;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, OfferedMediaTypes,
    ::testing::Values(
        OfferCase{"OddSizesAreOfferedAsWholeMacroblocks",
                  make_block({1366, 768, 30, 1}, {{1280, 720, 60, 1}, {641, 481, 30000, 1001}}),
                  {{1376, 768, 1366, 768, 30, 1},
                   {1280, 720, 1280, 720, 60, 1},
                   {656, 496, 641, 481, 30000, 1001}}},
        OfferCase{"CurrentFormatWithZeroWidthIsSkipped",
                  make_block({0, 720, 30, 1}, {{640, 360, 30, 1}}),
                  {{640, 368, 640, 360, 30, 1}}},
        OfferCase{"RepeatsAndZeroRatesCollapse",
                  make_block({1280, 720, 30, 1}, {{1280, 720, 30, 0}, {1280, 0, 30, 1}, {1280, 720, 0, 0}}),
                  {{1280, 720, 1280, 720, 30, 1}, {1280, 720, 1280, 720, 1, 1}}},
        OfferCase{"FormatCountAboveSixtyFourCountsAsSixtyFour",
                  make_block({1280, 720, 30, 1}, sixty_four_formats(), 200), first_sixty_four_offers()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CameraFormats, EveryOfferCarriesTheFullNv12Description) {
  CameraHost host(make_block({1366, 768, 30, 1}, {}));
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);
  const auto types = offered_types(source.Get());
  ASSERT_EQ(types.size(), 1u);
  IMFMediaType* type = types.front().Get();

  // The attributes in the order they are set.
  const GUID expected_keys[] = {MF_MT_MAJOR_TYPE,
                                MF_MT_SUBTYPE,
                                MF_MT_FRAME_SIZE,
                                MF_MT_MINIMUM_DISPLAY_APERTURE,
                                MF_MT_FRAME_RATE,
                                MF_MT_PIXEL_ASPECT_RATIO,
                                MF_MT_INTERLACE_MODE,
                                MF_MT_FIXED_SIZE_SAMPLES,
                                MF_MT_ALL_SAMPLES_INDEPENDENT,
                                MF_MT_SAMPLE_SIZE};
  UINT32 count = 0;
  ASSERT_EQ(type->GetCount(&count), S_OK);
  ASSERT_EQ(count, std::size(expected_keys));
  for (UINT32 i = 0; i < count; ++i) {
    GUID key{};
    EXPECT_EQ(type->GetItemByIndex(i, &key, nullptr), S_OK);
    EXPECT_EQ(key, expected_keys[i]) << "attribute " << i;
  }

  GUID major{}, subtype{};
  UINT32 par_num = 0, par_den = 0, interlace = 0, fixed = 0, independent = 0, sample_size = 0;
  EXPECT_EQ(type->GetGUID(MF_MT_MAJOR_TYPE, &major), S_OK);
  EXPECT_EQ(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
  EXPECT_EQ(MFGetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, &par_num, &par_den), S_OK);
  EXPECT_EQ(type->GetUINT32(MF_MT_INTERLACE_MODE, &interlace), S_OK);
  EXPECT_EQ(type->GetUINT32(MF_MT_FIXED_SIZE_SAMPLES, &fixed), S_OK);
  EXPECT_EQ(type->GetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &independent), S_OK);
  EXPECT_EQ(type->GetUINT32(MF_MT_SAMPLE_SIZE, &sample_size), S_OK);
  EXPECT_EQ(major, MFMediaType_Video);
  EXPECT_EQ(subtype, MFVideoFormat_NV12);
  EXPECT_EQ(par_num, 1u);
  EXPECT_EQ(par_den, 1u);
  EXPECT_EQ(interlace, static_cast<UINT32>(MFVideoInterlace_Progressive));
  EXPECT_EQ(fixed, 1u);
  EXPECT_EQ(independent, 1u);
  EXPECT_EQ(sample_size, 1376u * 768u * 3u / 2u);

  MFVideoArea area{};
  UINT32 blob_size = 0;
  ASSERT_EQ(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&area), sizeof(area),
                          &blob_size),
            S_OK);
  EXPECT_EQ(blob_size, 16u);
  EXPECT_EQ(area.OffsetX.value, 0);
  EXPECT_EQ(area.OffsetX.fract, 0);
  EXPECT_EQ(area.OffsetY.value, 0);
  EXPECT_EQ(area.OffsetY.fract, 0);
  source->Shutdown();
}

TEST_F(CameraFormats, TheFirstOfferIsCurrentAndTheStreamIsSelected) {
  CameraHost host(make_block({640, 360, 15, 1}, {{1280, 720, 30, 1}}));
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);
  ComPtr<IMFPresentationDescriptor> presentation;
  ASSERT_EQ(source->CreatePresentationDescriptor(presentation.GetAddressOf()), S_OK);
  DWORD streams = 0;
  EXPECT_EQ(presentation->GetStreamDescriptorCount(&streams), S_OK);
  EXPECT_EQ(streams, 1u);
  BOOL selected = FALSE;
  ComPtr<IMFStreamDescriptor> stream;
  ComPtr<IMFMediaTypeHandler> handler;
  ComPtr<IMFMediaType> current;
  ASSERT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, stream.GetAddressOf()), S_OK);
  EXPECT_TRUE(selected);
  DWORD id = 7;
  EXPECT_EQ(stream->GetStreamIdentifier(&id), S_OK);
  EXPECT_EQ(id, 0u);
  ASSERT_EQ(stream->GetMediaTypeHandler(handler.GetAddressOf()), S_OK);
  ASSERT_EQ(handler->GetCurrentMediaType(current.GetAddressOf()), S_OK);
  EXPECT_EQ(offer_of(current.Get()), (Offer{640, 368, 640, 360, 15, 1}));
  source->Shutdown();
}

TEST_F(CameraFormats, AttributeStoresDescribeAColourCapturePinThatIsShared) {
  CameraHost host(make_block({640, 360, 30, 1}, {}));
  const auto source = test::create_source();
  ASSERT_NE(source, nullptr);

  ComPtr<IMFAttributes> source_attributes;
  ASSERT_EQ(source->GetSourceAttributes(source_attributes.GetAddressOf()), S_OK);
  UINT32 count = 0, value = 0;
  EXPECT_EQ(source_attributes->GetCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(source_attributes->GetUINT32(MF_MEDIASOURCE_EXPOSE_ALL_STREAMS, &value), S_OK);
  EXPECT_EQ(value, 1u);

  ComPtr<IMFAttributes> stream_attributes;
  EXPECT_EQ(source->GetStreamAttributes(1, stream_attributes.GetAddressOf()), MF_E_INVALIDSTREAMNUMBER);
  ASSERT_EQ(source->GetStreamAttributes(0, stream_attributes.GetAddressOf()), S_OK);

  // The stream descriptor carries the same four attributes.
  ComPtr<IMFPresentationDescriptor> presentation;
  ASSERT_EQ(source->CreatePresentationDescriptor(presentation.GetAddressOf()), S_OK);
  BOOL selected = FALSE;
  ComPtr<IMFStreamDescriptor> descriptor;
  ASSERT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.GetAddressOf()), S_OK);

  for (IMFAttributes* attributes : {stream_attributes.Get(), static_cast<IMFAttributes*>(descriptor.Get())}) {
    GUID category{};
    UINT32 id = 7, types = 0, shared = 0;
    EXPECT_EQ(attributes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(attributes->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category), S_OK);
    EXPECT_EQ(category, PINNAME_VIDEO_CAPTURE);
    EXPECT_EQ(attributes->GetUINT32(MF_DEVICESTREAM_STREAM_ID, &id), S_OK);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(attributes->GetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, &types), S_OK);
    EXPECT_EQ(types, 1u);
    EXPECT_EQ(attributes->GetUINT32(MF_DEVICESTREAM_FRAMESERVER_SHARED, &shared), S_OK);
    EXPECT_EQ(shared, 1u);
  }
  source->Shutdown();
}

// Setting up the stream's attributes and its media types stops at the first call that fails: the failing
// SetGUID is the stream attributes' first call, then the first media type's.
TEST_F(CameraFormats, CreationStopsAtTheFirstAttributeThatCannotBeSet) {
  for (const unsigned nth : {1u, 2u}) {
    SCOPED_TRACE(nth);
    const CameraHost host(make_block({640, 360, 30, 1}, {}));
    winsim::FailCall("IMFAttributes::SetGUID", static_cast<std::uint32_t>(E_OUTOFMEMORY), {.nth = nth});
    winsim::StartRecordingCalls();
    ComPtr<IMFMediaSource> source;
    EXPECT_EQ(test::class_factory()->CreateInstance(nullptr, IID_PPV_ARGS(source.GetAddressOf())),
              MF_E_INVALIDMEDIATYPE);
    winsim::StopRecordingCalls();
    winsim::ClearCallScripts();
    const auto calls = winsim::RecordedCalls();
    std::vector<std::string> after;
    bool failed = false;
    unsigned seen = 0;
    for (const auto& call : calls) {
      if (failed && call.operation.starts_with("IMFAttributes::Set")) after.push_back(call.operation);
      if (call.operation == "IMFAttributes::SetGUID" && ++seen == nth) failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(after.empty()) << after.front();
  }
}

struct CreationFailure {
  const char* name;
  std::optional<Block> block;  // none: no host at all
  std::string description_start;
};

class FailedCreation : public CameraFormats, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(FailedCreation, IsAnInvalidMediaTypeWithTheReason) {
  std::optional<CameraHost> host;
  if (GetParam().block) host.emplace(*GetParam().block);
  const auto factory = test::class_factory();
  ComPtr<IMFMediaSource> source;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(source.GetAddressOf())), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(test::last_error_description().rfind(GetParam().description_start, 0), 0u)
      << test::last_error_description();
}

// The reason travels as an error the Windows Runtime originated for the very code returned; where the
// runtime originates nothing, as a plain error object with the same text.
TEST_F(CameraFormats, TheReasonIsARestrictedErrorOrAPlainOneWhereTheRuntimeOriginatesNothing) {
  const std::string reason = "OpenFileMappingW failed for redirected camera static config: ";
  const auto factory = test::class_factory();
  ComPtr<IMFMediaSource> source;

  ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(source.GetAddressOf())), MF_E_INVALIDMEDIATYPE);
  ComPtr<IRestrictedErrorInfo> restricted;
  ASSERT_EQ(GetRestrictedErrorInfo(restricted.GetAddressOf()), S_OK);
  BSTR description = nullptr;
  BSTR restricted_description = nullptr;
  BSTR capability = nullptr;
  HRESULT code = S_OK;
  ASSERT_EQ(restricted->GetErrorDetails(&description, &code, &restricted_description, &capability), S_OK);
  EXPECT_EQ(code, MF_E_INVALIDMEDIATYPE);
  const auto text = to_utf8(WideStringView(restricted_description, SysStringLen(restricted_description)));
  EXPECT_EQ(text.value_or("").rfind(reason, 0), 0u) << text.value_or("<not UTF-16>");
  for (BSTR owned : {description, restricted_description, capability}) SysFreeString(owned);

  winsim::FailCall("RoOriginateErrorW", 1);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(source.GetAddressOf())), MF_E_INVALIDMEDIATYPE);
  ComPtr<IErrorInfo> plain;
  ASSERT_EQ(GetErrorInfo(0, plain.GetAddressOf()), S_OK);
  EXPECT_EQ(plain.As(&restricted), E_NOINTERFACE);
  ASSERT_EQ(SetErrorInfo(0, plain.Get()), S_OK);
  EXPECT_EQ(test::last_error_description().rfind(reason, 0), 0u) << test::last_error_description();
}

Block with_u32(Block block, std::size_t offset, std::uint32_t value) {
  test::put_u32(block, offset, value);
  return block;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, FailedCreation,
    ::testing::Values(CreationFailure{"NoHost", std::nullopt,
                                      "OpenFileMappingW failed for redirected camera static config: "},
                      CreationFailure{"WrongMagic",
                                      with_u32(make_block({640, 360, 30, 1}, {}), 0, 0x12345678),
                                      "invalid redirected camera static config magic: 0x12345678"},
                      CreationFailure{"VersionThree", with_u32(make_block({640, 360, 30, 1}, {}), 4, 3),
                                      "unsupported redirected camera static config version: 3"},
                      CreationFailure{"ZeroHeight", with_u32(make_block({640, 360, 30, 1}, {}), 12, 0),
                                      "invalid redirected camera dimensions: 1920x0"},
                      CreationFailure{"NothingUsable", make_block({0, 0, 30, 1}, {{0, 480, 30, 1}}),
                                      "redirected camera static config offers no usable format"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quorv::vcam
