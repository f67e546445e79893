#include <gtest/gtest.h>

#include <thread>

#include "platform/winrt.h"

namespace {

TEST(RuntimeString, EmptyTextIsTheNullString) {
  HSTRING made = reinterpret_cast<HSTRING>(&made);
  EXPECT_EQ(WindowsCreateString(TEXT(""), 0, &made), S_OK);
  EXPECT_EQ(made, nullptr);
  HSTRING_HEADER header;
  HSTRING reference = reinterpret_cast<HSTRING>(&reference);
  EXPECT_EQ(WindowsCreateStringReference(TEXT(""), 0, &header, &reference), S_OK);
  EXPECT_EQ(reference, nullptr);
  EXPECT_EQ(WindowsDeleteString(nullptr), S_OK);
}

TEST(RuntimeString, MadeAndReferenceStringsHoldText) {
  static constexpr WCHAR kText[] = TEXT("Windows.Graphics.Capture.GraphicsCaptureItem");
  HSTRING made = nullptr;
  ASSERT_EQ(WindowsCreateString(kText, 12, &made), S_OK);
  EXPECT_NE(made, nullptr);
  EXPECT_EQ(WindowsDeleteString(made), S_OK);
  HSTRING_HEADER header;
  HSTRING reference = nullptr;
  ASSERT_EQ(WindowsCreateStringReference(kText, std::size(kText) - 1, &header, &reference), S_OK);
  EXPECT_NE(reference, nullptr);
  // A reference string is not deleted, but deleting one is harmless.
  EXPECT_EQ(WindowsDeleteString(reference), S_OK);
}

TEST(RuntimeString, ReferenceNeedsTheTerminatorAfterItsLength) {
  static constexpr WCHAR kText[] = TEXT("Capture");
  HSTRING_HEADER header;
  HSTRING reference = nullptr;
  EXPECT_EQ(WindowsCreateStringReference(kText, 3, &header, &reference), E_INVALIDARG);
}

// Initialization joins the thread to an apartment as CoInitializeEx does; each case runs on a thread of
// its own.
TEST(RuntimeInitialization, SharesTheThreadsApartment) {
  HRESULT first = E_FAIL;
  HRESULT again = E_FAIL;
  HRESULT com_same = E_FAIL;
  HRESULT other_kind = E_FAIL;
  std::thread([&] {
    first = RoInitialize(RO_INIT_MULTITHREADED);
    again = RoInitialize(RO_INIT_MULTITHREADED);
    com_same = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    other_kind = RoInitialize(RO_INIT_SINGLETHREADED);
    CoUninitialize();
    RoUninitialize();
    RoUninitialize();
  }).join();
  EXPECT_EQ(first, S_OK);
  EXPECT_EQ(again, S_FALSE);
  EXPECT_EQ(com_same, S_FALSE);
  EXPECT_EQ(other_kind, RPC_E_CHANGED_MODE);
}

}  // namespace
