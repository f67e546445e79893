// The stand-in keeps this process's GPU scheduling priority class for tests to read.

#include <gtest/gtest.h>

#include "platform/d3d11.h"
#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"

namespace {

// Puts the class back to NORMAL after each test, because the class set by one test is still there
// for the next, which starts by expecting NORMAL.
class StandInD3dkmt : public ::testing::Test {
 protected:
  void TearDown() override {
    winsim::ClearCallScripts();
    D3DKMTSetProcessSchedulingPriorityClass(GetCurrentProcess(), D3DKMT_SCHEDULINGPRIORITYCLASS_NORMAL);
  }
};

TEST_F(StandInD3dkmt, SetsThisProcessesClassAndRefusesWhatItCannotSet) {
  EXPECT_EQ(winsim::ProcessSchedulingPriorityClass(), D3DKMT_SCHEDULINGPRIORITYCLASS_NORMAL);
  struct Case {
    const char* name;
    HANDLE process;
    int priority;
    NTSTATUS expected;
    D3DKMT_SCHEDULINGPRIORITYCLASS after;
  };
  // Cases run in order and each after is what the class must be after its call, so refused cases
  // expect the HIGH left by the first case. 5 is accepted as REALTIME while 6 and 7 are refused
  // with STATUS_INVALID_PARAMETER; a null process handle is refused even with the valid value 5.
  const Case cases[] = {
      {"high", GetCurrentProcess(), 4, STATUS_SUCCESS, D3DKMT_SCHEDULINGPRIORITYCLASS_HIGH},
      {"above the highest class", GetCurrentProcess(), 6, STATUS_INVALID_PARAMETER,
       D3DKMT_SCHEDULINGPRIORITYCLASS_HIGH},
      {"far above", GetCurrentProcess(), 7, STATUS_INVALID_PARAMETER, D3DKMT_SCHEDULINGPRIORITYCLASS_HIGH},
      {"not a process of this stand-in", nullptr, 5, STATUS_INVALID_HANDLE,
       D3DKMT_SCHEDULINGPRIORITYCLASS_HIGH},
      {"idle", GetCurrentProcess(), 0, STATUS_SUCCESS, D3DKMT_SCHEDULINGPRIORITYCLASS_IDLE},
      {"realtime", GetCurrentProcess(), 5, STATUS_SUCCESS, D3DKMT_SCHEDULINGPRIORITYCLASS_REALTIME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Casting from int lets the cases pass values past the named classes.
    EXPECT_EQ(D3DKMTSetProcessSchedulingPriorityClass(
                  c.process, static_cast<D3DKMT_SCHEDULINGPRIORITYCLASS>(c.priority)),
              c.expected);
    EXPECT_EQ(winsim::ProcessSchedulingPriorityClass(), c.after);
  }
}

TEST_F(StandInD3dkmt, AScriptedRefusalLeavesTheClassAlone) {
  // No target is given, so the script hits the next call; the refused call must leave the class at
  // NORMAL.
  winsim::FailCall("D3DKMTSetProcessSchedulingPriorityClass",
                   static_cast<std::uint32_t>(STATUS_PRIVILEGE_NOT_HELD));
  EXPECT_EQ(D3DKMTSetProcessSchedulingPriorityClass(GetCurrentProcess(), D3DKMT_SCHEDULINGPRIORITYCLASS_HIGH),
            STATUS_PRIVILEGE_NOT_HELD);
  EXPECT_EQ(winsim::ProcessSchedulingPriorityClass(), D3DKMT_SCHEDULINGPRIORITYCLASS_NORMAL);
}

}  // namespace
