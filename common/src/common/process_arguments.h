#pragma once

#include <string>
#include <vector>

namespace quorv {

// The process's arguments after the program name, as UTF-8, read from its UTF-16 command line so that
// paths outside the ANSI code page survive.
std::vector<std::string> process_arguments();

}  // namespace quorv
