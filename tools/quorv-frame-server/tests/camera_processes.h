#pragma once

// The camera's parties as real processes, for the end-to-end tests: the reference host's camera side and
// the frame server, each run in the test's own object namespace, so that tests running side by side
// never meet.

#include <platform/owned_handle.h>
#include <platform/pipe_pair.h>
#include <platform/win32.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_runs.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_file.h"

extern const char* const kHostPath;
extern const char* const kFrameServerPath;
extern const char* const kCameraLibraryPath;

namespace quorv::host {

testing_support::ScopedEnv own_object_namespace();

inline Outcome run_frame_server(const std::vector<std::string>& arguments) {
  return run_to_end(kFrameServerPath, arguments);
}

// One line from a pipe, without its line break; nullopt once the writer is gone first.
std::optional<std::string> read_line(HANDLE pipe);

// `quorv-host camera` with these arguments, its standard output a pipe that the test reads line by line.
// A failure to start it fails the test and leaves `process` empty.
struct CameraHostProcess {
  explicit CameraHostProcess(const std::vector<std::string>& arguments);

  std::optional<std::string> next_line() { return read_line(out.get()); }
  std::string errors() const { return testing_support::read_file(err.path()); }

  testing_support::TempFile err{"host.err"};
  OwnedHandle out;  // the read end
  std::optional<ChildProcess> process;
};

}  // namespace quorv::host
