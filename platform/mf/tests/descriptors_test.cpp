// Presentation and stream descriptors and the media type handler a stream descriptor hands out, as a
// media source describes its streams with them.

#include <gtest/gtest.h>

#include "mf_test_support.h"
#include "platform/mf.h"
#include "transform_test_support.h"

namespace {

using namespace mf_testing;

class MFDescriptors : public testing::Test {
 protected:
  void SetUp() override {
    types_[0] = VideoType({.subtype = MFVideoFormat_NV12, .width = 1920, .height = 1080});
    types_[1] = VideoType({.subtype = MFVideoFormat_NV12, .width = 1280, .height = 720});
    IMFMediaType* raw[] = {types_[0].Get(), types_[1].Get()};
    ASSERT_EQ(MFCreateStreamDescriptor(7, 2, raw, stream_.GetAddressOf()), S_OK);
    ASSERT_EQ(stream_->GetMediaTypeHandler(handler_.GetAddressOf()), S_OK);
  }

  ComPtr<IMFMediaType> types_[2];
  ComPtr<IMFStreamDescriptor> stream_;
  ComPtr<IMFMediaTypeHandler> handler_;
};

TEST_F(MFDescriptors, AStreamDescriptorKeepsItsIdentifierTypesAndAttributes) {
  DWORD id = 0;
  EXPECT_EQ(stream_->GetStreamIdentifier(&id), S_OK);
  EXPECT_EQ(id, 7u);
  DWORD count = 0;
  EXPECT_EQ(handler_->GetMediaTypeCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  for (DWORD i = 0; i < 2; ++i) {
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(handler_->GetMediaTypeByIndex(i, type.GetAddressOf()), S_OK);
    EXPECT_EQ(type.Get(), types_[i].Get());
  }
  ComPtr<IMFMediaType> past_end;
  EXPECT_EQ(handler_->GetMediaTypeByIndex(2, past_end.GetAddressOf()), MF_E_NO_MORE_TYPES);

  ASSERT_EQ(stream_->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, PINNAME_VIDEO_CAPTURE), S_OK);
  ASSERT_EQ(stream_->SetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, MFFrameSourceTypes_Color), S_OK);
  GUID category{};
  EXPECT_EQ(stream_->GetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, &category), S_OK);
  EXPECT_EQ(category, PINNAME_VIDEO_CAPTURE);
}

TEST_F(MFDescriptors, TheHandlersCurrentTypeIsTheOneSet) {
  ASSERT_EQ(handler_->SetCurrentMediaType(types_[1].Get()), S_OK);
  ComPtr<IMFMediaType> current;
  EXPECT_EQ(handler_->GetCurrentMediaType(current.GetAddressOf()), S_OK);
  EXPECT_EQ(current.Get(), types_[1].Get());
  GUID major{};
  EXPECT_EQ(handler_->GetMajorType(&major), S_OK);
  EXPECT_EQ(major, MFMediaType_Video);
}

TEST_F(MFDescriptors, TheHandlerSupportsItsOwnTypesAndNoOtherSubtype) {
  struct Case {
    const char* name;
    GUID subtype;
    UINT32 width;
    UINT32 height;
    HRESULT expected;
  };
  const Case cases[] = {{"first type", MFVideoFormat_NV12, 1920, 1080, S_OK},
                        {"second type", MFVideoFormat_NV12, 1280, 720, S_OK},
                        {"other subtype", MFVideoFormat_RGB32, 1920, 1080, MF_E_INVALIDMEDIATYPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IMFMediaType> candidate = VideoType({.subtype = c.subtype, .width = c.width, .height = c.height});
    EXPECT_EQ(handler_->IsMediaTypeSupported(candidate.Get(), nullptr), c.expected);
  }
}

TEST_F(MFDescriptors, APresentationDescriptorSelectsStreamsAndClonesWithThem) {
  ComPtr<IMFStreamDescriptor> second;
  IMFMediaType* raw[] = {types_[0].Get()};
  ASSERT_EQ(MFCreateStreamDescriptor(8, 1, raw, second.GetAddressOf()), S_OK);
  IMFStreamDescriptor* streams[] = {stream_.Get(), second.Get()};
  ComPtr<IMFPresentationDescriptor> presentation;
  ASSERT_EQ(MFCreatePresentationDescriptor(2, streams, presentation.GetAddressOf()), S_OK);
  ASSERT_EQ(presentation->SetUINT64(MF_MT_FRAME_SIZE, 42), S_OK);

  auto selection = [](IMFPresentationDescriptor* descriptor) {
    std::vector<BOOL> selected;
    DWORD count = 0;
    EXPECT_EQ(descriptor->GetStreamDescriptorCount(&count), S_OK);
    for (DWORD i = 0; i < count; ++i) {
      BOOL is_selected = FALSE;
      ComPtr<IMFStreamDescriptor> stream;
      EXPECT_EQ(descriptor->GetStreamDescriptorByIndex(i, &is_selected, stream.GetAddressOf()), S_OK);
      selected.push_back(is_selected);
    }
    return selected;
  };
  EXPECT_EQ(selection(presentation.Get()), (std::vector<BOOL>{FALSE, FALSE}));
  ASSERT_EQ(presentation->SelectStream(0), S_OK);
  ASSERT_EQ(presentation->SelectStream(1), S_OK);
  ASSERT_EQ(presentation->DeselectStream(1), S_OK);
  EXPECT_EQ(selection(presentation.Get()), (std::vector<BOOL>{TRUE, FALSE}));
  EXPECT_EQ(presentation->SelectStream(2), E_INVALIDARG);
  EXPECT_EQ(presentation->DeselectStream(2), E_INVALIDARG);

  ComPtr<IMFPresentationDescriptor> clone;
  ASSERT_EQ(presentation->Clone(clone.GetAddressOf()), S_OK);
  EXPECT_EQ(selection(clone.Get()), (std::vector<BOOL>{TRUE, FALSE}));
  UINT64 copied = 0;
  EXPECT_EQ(clone->GetUINT64(MF_MT_FRAME_SIZE, &copied), S_OK);
  EXPECT_EQ(copied, 42u);
  BOOL selected = FALSE;
  ComPtr<IMFStreamDescriptor> shared;
  ASSERT_EQ(clone->GetStreamDescriptorByIndex(0, &selected, shared.GetAddressOf()), S_OK);
  EXPECT_EQ(shared.Get(), stream_.Get());
}

}  // namespace
