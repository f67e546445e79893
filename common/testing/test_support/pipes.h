#pragma once

#include <platform/pipe_pair.h>
#include <platform/win32.h>

#include <string>

namespace quorv::testing_support {

// A pipe for one test; a failure to create it fails the test, and both ends are then empty.
PipePair make_pipe(PipeInheritance inheritance = PipeInheritance::None);

// Everything readable from a pipe or a file until its end: a pipe ends when every writer is gone
// (ERROR_BROKEN_PIPE), a file with a read of zero bytes. Any other failure fails the test.
std::string read_to_end(HANDLE handle);

// A handle value as a child's command line carries it: its decimal number.
std::string handle_text(HANDLE handle);

}  // namespace quorv::testing_support
