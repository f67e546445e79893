/*
 * Converts the UTF-16 command line into UTF-8 arguments, skipping the program name.
 */
#include "common/process_arguments.h"

#include <platform/win32.h>

#include "common/system_error.h"

namespace quorv {

std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int k = 1; k < count; ++k) {
    auto text = to_utf8(wide[k]);
    // An argument that fails to convert becomes empty, so later arguments keep their positions.
    arguments.push_back(text ? *text : std::string());
  }
  LocalFree(wide);
  return arguments;
}

}  // namespace quorv
