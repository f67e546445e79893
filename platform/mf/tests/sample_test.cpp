#include <gtest/gtest.h>

#include "mf_test_support.h"
#include "platform/mf.h"

namespace {

using namespace mf_testing;

TEST(MFSample, TimeAndDurationAreMissingUntilSet) {
  ComPtr<IMFSample> sample;
  ASSERT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  LONGLONG time = 0;
  LONGLONG duration = 0;
  EXPECT_EQ(sample->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
  EXPECT_EQ(sample->GetSampleDuration(&duration), MF_E_NO_SAMPLE_DURATION);

  const LONGLONG times[] = {0, 333'333, -166'667, LONGLONG{1} << 50};
  for (const LONGLONG value : times) {
    ASSERT_EQ(sample->SetSampleTime(value), S_OK);
    ASSERT_EQ(sample->SetSampleDuration(value / 2), S_OK);
    EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
    EXPECT_EQ(sample->GetSampleDuration(&duration), S_OK);
    EXPECT_EQ(time, value);
    EXPECT_EQ(duration, value / 2);
  }
}

TEST(MFSample, CarriesItsOwnAttributes) {
  ComPtr<IMFSample> sample;
  ASSERT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  UINT32 clean_point = 7;
  EXPECT_EQ(sample->GetUINT32(MFSampleExtension_CleanPoint, &clean_point), MF_E_ATTRIBUTENOTFOUND);
  ASSERT_EQ(sample->SetUINT32(MFSampleExtension_CleanPoint, 1), S_OK);
  ASSERT_EQ(sample->SetUINT32(MFSampleExtension_Discontinuity, 0), S_OK);
  UINT32 discontinuity = 7;
  EXPECT_EQ(sample->GetUINT32(MFSampleExtension_CleanPoint, &clean_point), S_OK);
  EXPECT_EQ(sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity), S_OK);
  EXPECT_EQ(clean_point, 1u);
  EXPECT_EQ(discontinuity, 0u);
  ComPtr<IMFAttributes> attributes;
  ASSERT_EQ(sample.As(&attributes), S_OK);
  EXPECT_EQ(static_cast<IMFAttributes*>(sample.Get()), attributes.Get());
}

TEST(MFSample, HoldsAReferenceToEachBufferInOrder) {
  ComPtr<IMFSample> sample;
  ASSERT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  DWORD count = 9;
  EXPECT_EQ(sample->GetBufferCount(&count), S_OK);
  EXPECT_EQ(count, 0u);

  ComPtr<IMFMediaBuffer> first = BufferHolding("one");
  ComPtr<IMFMediaBuffer> second = BufferHolding("two");
  ASSERT_EQ(sample->AddBuffer(first.Get()), S_OK);
  ASSERT_EQ(sample->AddBuffer(second.Get()), S_OK);
  EXPECT_EQ(RefCountOf(first.Get()), 2u);
  EXPECT_EQ(sample->GetBufferCount(&count), S_OK);
  EXPECT_EQ(count, 2u);

  ComPtr<IMFMediaBuffer> read;
  ASSERT_EQ(sample->GetBufferByIndex(1, read.GetAddressOf()), S_OK);
  EXPECT_EQ(read.Get(), second.Get());
  EXPECT_EQ(RefCountOf(second.Get()), 3u);
  read.Reset();
  EXPECT_EQ(sample->GetBufferByIndex(2, read.GetAddressOf()), E_INVALIDARG);
  EXPECT_FALSE(read);

  sample.Reset();
  EXPECT_EQ(RefCountOf(first.Get()), 1u);
  EXPECT_EQ(RefCountOf(second.Get()), 1u);
}

TEST(MFSample, AContiguousBufferJoinsTheBuffersAndReplacesThem) {
  ComPtr<IMFSample> sample;
  ASSERT_EQ(MFCreateSample(sample.GetAddressOf()), S_OK);
  ComPtr<IMFMediaBuffer> joined;
  EXPECT_EQ(sample->ConvertToContiguousBuffer(joined.GetAddressOf()), E_UNEXPECTED);

  ComPtr<IMFMediaBuffer> only = BufferHolding("single");
  ASSERT_EQ(sample->AddBuffer(only.Get()), S_OK);
  ASSERT_EQ(sample->ConvertToContiguousBuffer(joined.GetAddressOf()), S_OK);
  EXPECT_EQ(joined.Get(), only.Get()) << "one buffer is already contiguous";
  joined.Reset();

  ComPtr<IMFMediaBuffer> header = BufferHolding(std::string_view("\x00\x00\x00\x01", 4));
  ComPtr<IMFMediaBuffer> payload = BufferHolding("slice");
  ASSERT_EQ(sample->AddBuffer(header.Get()), S_OK);
  ASSERT_EQ(sample->AddBuffer(payload.Get()), S_OK);
  ASSERT_EQ(sample->ConvertToContiguousBuffer(joined.GetAddressOf()), S_OK);
  EXPECT_EQ(BytesOf(joined.Get()), std::string("single\x00\x00\x00\x01slice", 15));
  DWORD count = 0;
  EXPECT_EQ(sample->GetBufferCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<IMFMediaBuffer> kept;
  ASSERT_EQ(sample->GetBufferByIndex(0, kept.GetAddressOf()), S_OK);
  EXPECT_EQ(kept.Get(), joined.Get());
  EXPECT_EQ(RefCountOf(payload.Get()), 1u) << "the sample let go of the buffers it joined";
}

}  // namespace
