#pragma once

#include <string>

#include "test_support/temp_file.h"

namespace quorv::testing_support {

// Sends the process's log, at information level and above, to a file of the test's own while it lives,
// so that a test can read back the lines the code under test wrote.
class LogCapture {
 public:
  LogCapture();

  std::string text() const;

 private:
  TempFile file_;
};

}  // namespace quorv::testing_support
