#pragma once

#include <platform/owned_handle.h>
#include <platform/win32.h>

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"

namespace quorv::host {

// One argument quoted so that the child's CommandLineToArgvW gives it back unchanged.
std::string quote_argument(const std::string& argument);
// The program in quotes, then every argument quoted where it needs to be.
std::string build_command_line(const std::string& program, const std::vector<std::string>& arguments);

// Where the child's standard handles go; absent ones are inherited from this process. The handles stay
// the caller's.
struct StandardHandles {
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

// A started child process; the handle is closed on destruction.
class ChildProcess {
 public:
  // Starts `program` with every inheritable handle of this process inherited under the same value. An
  // environment block (see environment_block.h) is the child's whole environment; empty, the child
  // inherits this process's.
  static std::expected<ChildProcess, Error> start(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  const StandardHandles& standard = {},
                                                  std::vector<WCHAR> environment = {});

  // Blocks until the child ends and returns its exit code; nullopt when the time-out passes first.
  std::expected<std::optional<DWORD>, Error> wait(DWORD milliseconds = INFINITE);
  // Ends the child at once with `exit_code`; wait tells when it has gone.
  std::expected<void, Error> terminate(UINT exit_code);

 private:
  explicit ChildProcess(OwnedHandle process) : process_(std::move(process)) {}
  OwnedHandle process_;
};

}  // namespace quorv::host
