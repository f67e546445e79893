#include <platform/owned_handle.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

// Each path hands a pipe's write end to owners and lets go of it in its own way. The reader sees the
// pipe end exactly when the last owner has closed it, which shows that the handle was closed and that
// the closing came at the right moment.
struct OwnershipCase {
  const char* name;
  // Takes the write end; returns the owner that still holds it, if any.
  std::function<OwnedHandle(OwnedHandle)> pass;
  bool open_after_pass;
};

void PrintTo(const OwnershipCase& c, std::ostream* out) {
  *out << c.name;
}

class Ownership : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(Ownership, ClosesWhenTheLastOwnerLetsGo) {
  PipePair pipe = make_pipe();
  OwnedHandle kept = GetParam().pass(std::move(pipe.write));
  EXPECT_FALSE(pipe.write) << "a moved-from owner holds nothing";
  DWORD written = 0;
  EXPECT_EQ(WriteFile(kept.get(), "x", 1, &written, nullptr) != FALSE, GetParam().open_after_pass);
  kept.reset();
  if (GetParam().open_after_pass) {
    char byte = 0;
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(pipe.read.get(), &byte, 1, &got, nullptr));
  }
  EXPECT_TRUE(pipe_has_ended(pipe.read.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Ownership,
    ::testing::Values(OwnershipCase{"MoveConstruct", [](OwnedHandle h) { return OwnedHandle(std::move(h)); },
                                    true},
                      OwnershipCase{"MoveAssignOverAnEmptyOwner",
                                    [](OwnedHandle h) {
                                      OwnedHandle target;
                                      target = std::move(h);
                                      return target;
                                    },
                                    true},
                      OwnershipCase{"SelfMoveAssignKeepsTheHandle",
                                    [](OwnedHandle h) {
                                      OwnedHandle& same = h;
                                      h = std::move(same);
                                      return h;
                                    },
                                    true},
                      OwnershipCase{"DestroyedOwner",
                                    [](OwnedHandle h) {
                                      { const OwnedHandle gone = std::move(h); }
                                      return OwnedHandle();
                                    },
                                    false},
                      OwnershipCase{"ResetToAnotherHandle",
                                    [](OwnedHandle h) {
                                      PipePair other = make_pipe();
                                      h.reset(other.write.release());
                                      return OwnedHandle();
                                    },
                                    false},
                      OwnershipCase{"ReleasedAndClosedByTheCaller",
                                    [](OwnedHandle h) {
                                      EXPECT_TRUE(CloseHandle(h.release()));
                                      EXPECT_FALSE(h);
                                      return OwnedHandle();
                                    },
                                    false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(OwnedHandle, TakesNullAndInvalidHandleValueAsNoHandle) {
  for (const HANDLE none : {HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
    OwnedHandle owner(none);
    EXPECT_FALSE(owner.valid());
    EXPECT_FALSE(owner);
  }
}

TEST(OwnedHandle, KeepsTheCallersLastErrorAcrossItsClose) {
  PipePair pipe = make_pipe();
  SetLastError(ERROR_ACCESS_DENIED);
  pipe.write.reset();
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace winsim::testing
