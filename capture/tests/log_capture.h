#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/logging.h"
#include "test_support/temp_file.h"

namespace quorv::testing_support {

// Sends the process's log, from INFO up, to a file of the test's own and reads it back.
class LogCapture {
 public:
  explicit LogCapture(std::string_view suffix) : file_(suffix) {
    OwnedHandle handle = create_output_file(file_.path());
    EXPECT_TRUE(handle);
    logging::install_file(logging::LogFilter::info(), std::move(handle));
  }
  std::string text() const { return read_file(file_.path()); }

 private:
  TempFile file_;
};

}  // namespace quorv::testing_support
