// The COM stand-in's own records: live counts for leak checks, and scripted failures of its calls.

#include <gtest/gtest.h>

#include <thread>

#include "platform/com.h"
#include "platform/com_object.h"
#include "platform/sim/com_control.h"
#include "test_objects.h"

namespace {

using Microsoft::WRL::ComPtr;

class ComControlTest : public ::testing::Test {
 protected:
  void TearDown() override { winsim::ClearCallScripts(); }
};

TEST_F(ComControlTest, LiveCountsFollowWhatIsMadeAndLetGo) {
  const std::int64_t bstrs = winsim::LiveBstrCount();
  const std::int64_t blocks = winsim::LiveTaskMemoryBlockCount();
  const std::int64_t errors = winsim::LiveErrorInfoCount();
  const std::int64_t marshalers = winsim::LiveFreeThreadedMarshalerCount();

  BSTR text = SysAllocString(TEXT("x"));
  void* block = CoTaskMemAlloc(8);
  EXPECT_EQ(winsim::LiveBstrCount(), bstrs + 1);
  EXPECT_EQ(winsim::LiveTaskMemoryBlockCount(), blocks + 1);
  SysFreeString(text);
  block = CoTaskMemRealloc(block, 64);
  EXPECT_EQ(winsim::LiveTaskMemoryBlockCount(), blocks + 1) << "a moved block is still one block";
  CoTaskMemFree(block);

  {
    ComPtr<comtest::AgileGadget> gadget = quorv::com::Make<comtest::AgileGadget>();
    ComPtr<IMarshal> marshal;
    ASSERT_EQ(gadget.As(&marshal), S_OK);
    EXPECT_EQ(winsim::LiveFreeThreadedMarshalerCount(), marshalers + 1);
  }

  // An error object that a thread still holds when it ends goes with the thread.
  std::thread([] {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.GetAddressOf()), S_OK);
    ComPtr<IErrorInfo> error;
    ASSERT_EQ(create.As(&error), S_OK);
    ASSERT_EQ(SetErrorInfo(0, error.Get()), S_OK);
  }).join();

  EXPECT_EQ(winsim::LiveBstrCount(), bstrs);
  EXPECT_EQ(winsim::LiveTaskMemoryBlockCount(), blocks);
  EXPECT_EQ(winsim::LiveErrorInfoCount(), errors);
  EXPECT_EQ(winsim::LiveFreeThreadedMarshalerCount(), marshalers);
}

TEST_F(ComControlTest, ScriptedFailuresReachTheCaller) {
  winsim::FailCall("CoCreateFreeThreadedMarshaler", static_cast<std::uint32_t>(E_OUTOFMEMORY));
  ComPtr<comtest::AgileGadget> gadget = quorv::com::Make<comtest::AgileGadget>();
  ComPtr<IMarshal> marshal;
  EXPECT_EQ(gadget.As(&marshal), E_OUTOFMEMORY);
  EXPECT_EQ(marshal, nullptr);
  EXPECT_EQ(gadget.As(&marshal), S_OK) << "the next request makes the marshaler";

  winsim::FailCall("CreateErrorInfo", static_cast<std::uint32_t>(E_OUTOFMEMORY));
  ICreateErrorInfo* create = reinterpret_cast<ICreateErrorInfo*>(0x1);
  EXPECT_EQ(CreateErrorInfo(&create), E_OUTOFMEMORY);
  EXPECT_EQ(create, nullptr);

  winsim::FailCall("SysAllocString", 1);
  EXPECT_EQ(SysAllocString(TEXT("x")), nullptr);
  winsim::FailCall("CoTaskMemAlloc", 1);
  EXPECT_EQ(CoTaskMemAlloc(8), nullptr);
  void* block = CoTaskMemAlloc(8);
  winsim::FailCall("CoTaskMemRealloc", 1);
  EXPECT_EQ(CoTaskMemRealloc(block, 64), nullptr);
  CoTaskMemFree(block);
}

}  // namespace
