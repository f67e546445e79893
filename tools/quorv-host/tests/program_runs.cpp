#include "program_runs.h"

#include <gtest/gtest.h>
#include <platform/owned_handle.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "child_process.h"
#include "test_support/pipes.h"
#include "test_support/temp_file.h"

namespace quorv::host {

using testing_support::create_output_file;
using testing_support::Inheritable;
using testing_support::read_file;
using testing_support::TempFile;

Outcome run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                   std::vector<WCHAR> environment) {
  const TempFile out_file("child.out");
  const TempFile err_file("child.err");
  Outcome outcome;
  {
    const OwnedHandle out = create_output_file(out_file.path(), Inheritable::Yes);
    const OwnedHandle err = create_output_file(err_file.path(), Inheritable::Yes);
    auto child = ChildProcess::start(program, arguments, StandardHandles{out.get(), err.get()},
                                     std::move(environment));
    EXPECT_TRUE(child) << child.error().chain();
    if (child) {
      auto status = child->wait(kPatienceMs);
      EXPECT_TRUE(status && *status) << program << " did not exit";
      if (status && *status) outcome.status = **status;
    }
  }
  outcome.out = read_file(out_file.path());
  outcome.err = read_file(err_file.path());
  return outcome;
}

std::optional<std::string> find_ffmpeg() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::stringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const auto candidate = std::filesystem::path(folder) / "ffmpeg";
    if (!folder.empty() && std::filesystem::exists(candidate)) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace quorv::host
