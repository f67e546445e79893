#include <gtest/gtest.h>

#include "common/error.h"
#include "quorv-wgc-helper/helper_main.h"

namespace quorv::helper {
namespace {

TEST(ErrorReport, ListsCausesIndentedAndNumbersThemOnlyWhenThereAreSeveral) {
  const struct {
    Error error;
    std::string report;
  } cases[] = {
      {Error("missing --frame-write-handle"), "Error: missing --frame-write-handle\n"},
      {Error("The pipe is being closed.", SystemCode{CodeKind::Win32, 232}).context("WriteFile failed"),
       "Error: WriteFile failed\n\nCaused by:\n    The pipe is being closed. (os error 232)\n"},
      {Error("innermost").context("middle").context("outer"),
       "Error: outer\n\nCaused by:\n    0: middle\n    1: innermost\n"},
  };
  for (const auto& each : cases) EXPECT_EQ(format_error_report(each.error), each.report);
}

}  // namespace
}  // namespace quorv::helper
