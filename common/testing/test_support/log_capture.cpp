#include "test_support/log_capture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/logging.h"

namespace quorv::testing_support {

LogCapture::LogCapture() : file_("log") {
  OwnedHandle handle = create_output_file(file_.path());
  EXPECT_TRUE(handle);
  logging::install_file(logging::LogFilter::info(), std::move(handle));
}

std::string LogCapture::text() const {
  return read_file(file_.path());
}

std::size_t LogCapture::count(std::string_view fragment) const {
  std::istringstream lines(text());
  std::size_t found = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(fragment) != std::string::npos) ++found;
  }
  return found;
}

}  // namespace quorv::testing_support
