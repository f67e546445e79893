#include "camera_processes.h"

#include <gtest/gtest.h>

#include "test_support/pipes.h"

namespace quorv::host {

using testing_support::create_output_file;
using testing_support::Inheritable;
using testing_support::read_file;
using testing_support::TempFile;

testing_support::ScopedEnv own_object_namespace() {
  return testing_support::ScopedEnv("WINSIM_OBJECT_NAMESPACE",
                                    "quorv-camera-e2e-" + std::to_string(GetCurrentProcessId()));
}

std::optional<std::string> read_line(HANDLE pipe) {
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(pipe, &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

CameraHostProcess::CameraHostProcess(const std::vector<std::string>& arguments) {
  PipePair pipe = testing_support::make_pipe(PipeInheritance::WriteEnd);
  std::vector<std::string> command = {"camera"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  {
    const OwnedHandle err_handle = create_output_file(err.path(), Inheritable::Yes);
    auto started =
        ChildProcess::start(kHostPath, command, StandardHandles{pipe.write.get(), err_handle.get()});
    EXPECT_TRUE(started) << started.error().chain();
    if (started) process.emplace(std::move(*started));
  }
  // Only the host writes to the pipe now, so it ends when the host does.
  pipe.write.reset();
  out = std::move(pipe.read);
}

}  // namespace quorv::host
