#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "test_support/temp_file.h"

namespace quorv::testing_support {

// Sends the process's log, from INFO up, to a file of the running test and reads it back. One at a time:
// the log output is process-wide.
class LogCapture {
 public:
  LogCapture();
  std::string text() const;
  // How many lines hold `fragment`.
  std::size_t count(std::string_view fragment) const;

 private:
  TempFile file_;
};

}  // namespace quorv::testing_support
