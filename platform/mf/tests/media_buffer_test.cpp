#include <gtest/gtest.h>

#include <cstdint>

#include "mf_test_support.h"
#include "platform/mf.h"
#include "platform/testing/stand_in_only.h"

namespace {

using namespace mf_testing;

TEST(MFMediaBuffer, CurrentLengthStartsEmptyAndStaysWithinTheMaximum) {
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_EQ(MFCreateMemoryBuffer(64, buffer.GetAddressOf()), S_OK);
  DWORD max_length = 0;
  DWORD current = 99;
  EXPECT_EQ(buffer->GetMaxLength(&max_length), S_OK);
  EXPECT_EQ(max_length, 64u);
  EXPECT_EQ(buffer->GetCurrentLength(&current), S_OK);
  EXPECT_EQ(current, 0u);

  const struct {
    DWORD length;
    HRESULT expected;
  } cases[] = {{0, S_OK}, {10, S_OK}, {64, S_OK}, {65, E_INVALIDARG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(buffer->SetCurrentLength(c.length), c.expected);
    ASSERT_EQ(buffer->GetCurrentLength(&current), S_OK);
    if (c.expected == S_OK) {
      EXPECT_EQ(current, c.length);
    }
  }
  EXPECT_EQ(current, 64u) << "a refused length must not change the current one";
}

TEST(MFMediaBuffer, LocksNestOverTheSameMemoryAndKeepTheBytes) {
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_EQ(MFCreateMemoryBuffer(16, buffer.GetAddressOf()), S_OK);
  ASSERT_EQ(buffer->SetCurrentLength(5), S_OK);
  BYTE* first = nullptr;
  DWORD max_length = 0;
  DWORD current = 0;
  ASSERT_EQ(buffer->Lock(&first, &max_length, &current), S_OK);
  EXPECT_EQ(max_length, 16u);
  EXPECT_EQ(current, 5u);
  first[0] = 0x5A;
  first[15] = 0xA5;
  BYTE* second = nullptr;
  ASSERT_EQ(buffer->Lock(&second, nullptr, nullptr), S_OK);
  EXPECT_EQ(second, first);
  EXPECT_EQ(buffer->Unlock(), S_OK);
  EXPECT_EQ(buffer->Unlock(), S_OK);

  BYTE* again = nullptr;
  ASSERT_EQ(buffer->Lock(&again, nullptr, nullptr), S_OK);
  EXPECT_EQ(again[0], 0x5A);
  EXPECT_EQ(again[15], 0xA5);
  EXPECT_EQ(buffer->Unlock(), S_OK);
}

TEST(MFMediaBuffer, AnAlignedBufferStartsOnTheAskedBoundary) {
  const DWORD masks[] = {MF_16_BYTE_ALIGNMENT, 0x3F, 0x1FF};
  for (const DWORD mask : masks) {
    SCOPED_TRACE(mask);
    // Several buffers each, so that one lucky allocation cannot pass the check.
    ComPtr<IMFMediaBuffer> buffers[4];
    for (auto& buffer : buffers) {
      ASSERT_EQ(MFCreateAlignedMemoryBuffer(1920 * 1080 * 3 / 2 + 1, mask, buffer.GetAddressOf()), S_OK);
      BYTE* data = nullptr;
      DWORD max_length = 0;
      ASSERT_EQ(buffer->Lock(&data, &max_length, nullptr), S_OK);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) & mask, 0u);
      EXPECT_EQ(max_length, 1920u * 1080 * 3 / 2 + 1);
      data[max_length - 1] = 1;  // the whole length is ours to write
      EXPECT_EQ(buffer->Unlock(), S_OK);
    }
  }
}

TEST(MFMediaBuffer, AnUnlockWithoutALockIsRefused) {
  QUORV_STAND_IN_ONLY("Windows documents it as an error without a code; Wine's memory buffer accepts it");
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_EQ(MFCreateMemoryBuffer(4, buffer.GetAddressOf()), S_OK);
  EXPECT_EQ(buffer->Unlock(), E_UNEXPECTED);
  BYTE* data = nullptr;
  ASSERT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
  EXPECT_EQ(buffer->Unlock(), S_OK);
  EXPECT_EQ(buffer->Unlock(), E_UNEXPECTED);
}

}  // namespace
