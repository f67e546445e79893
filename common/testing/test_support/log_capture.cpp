/*
 * Points the process log at a temporary file so that tests can read their log lines back.
 */
#include "test_support/log_capture.h"

#include <gtest/gtest.h>

#include <utility>

#include "common/log_filter.h"
#include "common/logging.h"

namespace quorv::testing_support {

LogCapture::LogCapture() : file_("log") {
  OwnedHandle handle = create_output_file(file_.path());
  // This check is non-fatal: installation goes ahead even with an invalid handle.
  EXPECT_TRUE(handle);
  logging::install_file(logging::LogFilter::info(), std::move(handle));
}

std::string LogCapture::text() const {
  return read_file(file_.path());
}

}  // namespace quorv::testing_support
