// Processes are started with fork and exec. The process handle is a pidfd, so it is an ordinary
// descriptor that CloseHandle releases, that a wait polls and that never confuses a reused process id;
// the main thread's handle is a second pidfd of the same process, since a child's main thread ends with
// it.

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"
#include "platform/win32.h"
#include "text.h"

extern char** environ;

using winsim::detail::fail_with;
using winsim::detail::fail_with_errno;
using winsim::detail::fd_of;
using winsim::detail::HandleKind;
using winsim::detail::HandleTable;

namespace {

// What every handle of one child process shares: the exit code, known once some handle has reaped it.
struct ProcessState {
  std::mutex mutex;
  std::optional<DWORD> exit_code;
  // The code TerminateProcess asked for; the process then ends by SIGKILL, which reads as this code.
  std::optional<DWORD> terminated_with;
};

// What a Windows parent would read as the exit code of a child that a signal ended: the NTSTATUS of the
// matching exception, or 3 for abort, which is what the C runtime's abort exits with there.
DWORD exit_code_from_signal(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
    case SIGBUS:
      return 0xC0000005;  // STATUS_ACCESS_VIOLATION
    case SIGILL:
      return 0xC000001D;  // STATUS_ILLEGAL_INSTRUCTION
    case SIGFPE:
      return 0xC0000094;  // STATUS_INTEGER_DIVIDE_BY_ZERO
    case SIGABRT:
      return 3;
    default:
      return 0xC000013A;  // STATUS_CONTROL_C_EXIT
  }
}

DWORD exit_code_from(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return static_cast<DWORD>(info.si_status);
  return exit_code_from_signal(info.si_status);
}

// Reaps the process through one of its pidfds if it has ended; every handle then reads the same code.
void poll_exit(int fd, ProcessState& state) {
  std::lock_guard lock(state.mutex);
  if (state.exit_code) return;
  siginfo_t info{};
  if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info, WEXITED | WNOHANG) == 0 &&
      info.si_pid != 0) {
    const bool terminated = info.si_code != CLD_EXITED && info.si_status == SIGKILL && state.terminated_with;
    state.exit_code = terminated ? *state.terminated_with : exit_code_from(info);
  }
}

class ProcessObject final : public winsim::detail::KernelObject {
 public:
  ProcessObject(HandleKind kind, std::shared_ptr<ProcessState> state)
      : kind_(kind), state_(std::move(state)) {}
  HandleKind kind() const override { return kind_; }
  // A pidfd polls readable once the process has ended.
  winsim::detail::WaitSource wait_source(int fd) const override { return {.readable_fd = fd}; }
  bool wait_satisfied(int fd) override {
    poll_exit(fd, *state_);
    return true;
  }

  std::optional<DWORD> exit_code(int fd) {
    poll_exit(fd, *state_);
    std::lock_guard lock(state_->mutex);
    return state_->exit_code;
  }

  // Ends a process that is still running; one that has ended cannot be terminated (ERROR_ACCESS_DENIED,
  // as Windows answers). The end is asynchronous: a wait tells when it has come.
  BOOL terminate(int fd, DWORD code) {
    poll_exit(fd, *state_);
    std::lock_guard lock(state_->mutex);
    if (state_->exit_code) return fail_with(ERROR_ACCESS_DENIED);
    if (!state_->terminated_with) state_->terminated_with = code;
    if (syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) != 0) return fail_with_errno(errno);
    return TRUE;
  }

 private:
  HandleKind kind_;
  std::shared_ptr<ProcessState> state_;
};

std::vector<std::string> arguments_of(LPCWSTR command_line) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(command_line, &count);
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) {
    std::string text;
    winsim::detail::utf16_to_utf8(wide[i], text);
    arguments.push_back(std::move(text));
  }
  LocalFree(wide);
  return arguments;
}

// The strings of an environment block, up to the empty one that ends it. Each entry is converted to UTF-8
// here, before the fork, since the child may only make async-signal-safe calls.
template <class Unit>
bool environment_of(const Unit* block, std::vector<std::string>& entries) {
  while (*block != 0) {
    std::basic_string_view<Unit> entry(block);
    std::string text;
    if constexpr (std::is_same_v<Unit, WCHAR>) {
      if (!winsim::detail::utf16_to_utf8(entry, text)) return false;
    } else {
      text.assign(entry);
    }
    entries.push_back(std::move(text));
    block += entry.size() + 1;
  }
  return true;
}

// Reported by the child instead of an errno when the working folder cannot be entered, because Windows
// answers that case with its own code.
constexpr int kBadDirectory = -1;

// Child side, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* envp,
                             const STARTUPINFOW* startup, BOOL inherit_handles, const char* directory,
                             int report_fd) {
  if (startup != nullptr && (startup->dwFlags & STARTF_USESTDHANDLES) != 0) {
    const HANDLE standard[3] = {startup->hStdInput, startup->hStdOutput, startup->hStdError};
    for (int target = 0; target < 3; ++target) {
      if (standard[target] != nullptr && standard[target] != INVALID_HANDLE_VALUE) {
        dup2(fd_of(standard[target]), target);
      }
    }
  }
  if (!inherit_handles) {
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != report_fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  if (directory != nullptr && chdir(directory) != 0) {
    const int error = kBadDirectory;
    (void)!write(report_fd, &error, sizeof error);
    _exit(127);
  }
  // The program is looked up on this process's PATH even when the child gets another environment.
  execvpe(program, argv, envp != nullptr ? envp : environ);
  const int error = errno;
  (void)!write(report_fd, &error, sizeof error);
  _exit(127);
}

}  // namespace

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
  if (const auto script = winsim::detail::OnCall("CreateProcessW", winsim::kAnyTarget); script.failed()) {
    return fail_with(script.error);
  }
  if (lpProcessInformation == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  if (lpApplicationName == nullptr && lpCommandLine == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  // Without a program name an empty command line names a program that is not found (it must not mean
  // this one, which is what splitting an empty line would give).
  if (lpApplicationName == nullptr && lpCommandLine[0] == 0) return fail_with(ERROR_FILE_NOT_FOUND);

  std::vector<std::string> arguments =
      arguments_of(lpCommandLine != nullptr ? lpCommandLine : lpApplicationName);
  std::string program;
  if (lpApplicationName != nullptr) {
    winsim::detail::utf16_to_utf8(lpApplicationName, program);
  } else if (!arguments.empty()) {
    program = arguments.front();
  }
  if (program.empty()) return fail_with(ERROR_FILE_NOT_FOUND);
  std::optional<std::string> directory;
  if (lpCurrentDirectory != nullptr) {
    directory.emplace();
    winsim::detail::utf16_to_utf8(lpCurrentDirectory, *directory);
  }
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (lpEnvironment != nullptr) {
    const bool converted = (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT) != 0
                               ? environment_of(static_cast<const WCHAR*>(lpEnvironment), environment)
                               : environment_of(static_cast<const char*>(lpEnvironment), environment);
    if (!converted) return fail_with(ERROR_INVALID_PARAMETER);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return fail_with_errno(errno);
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return fail_with_errno(error);
  }
  if (pid == 0) {
    close(report[0]);
    exec_child(program.c_str(), argv.data(), envp.empty() ? nullptr : envp.data(), lpStartupInfo,
               bInheritHandles, directory ? directory->c_str() : nullptr, report[1]);
  }
  close(report[1]);
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    waitpid(pid, nullptr, 0);
    return exec_error == kBadDirectory ? fail_with(ERROR_DIRECTORY) : fail_with_errno(exec_error);
  }

  const int process_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const int thread_fd = process_fd < 0 ? -1 : fcntl(process_fd, F_DUPFD_CLOEXEC, 0);
  if (thread_fd < 0) {
    const int error = errno;
    if (process_fd >= 0) close(process_fd);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return fail_with_errno(error);
  }
  auto state = std::make_shared<ProcessState>();
  auto& table = HandleTable::instance();
  lpProcessInformation->hProcess =
      table.add(process_fd, std::make_shared<ProcessObject>(HandleKind::Process, state));
  lpProcessInformation->hThread =
      table.add(thread_fd, std::make_shared<ProcessObject>(HandleKind::Thread, state));
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  // The main thread of a Linux process carries the process id.
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  auto object = winsim::detail::object_or_fail(hProcess);
  if (!object) return FALSE;
  if (object->kind() != HandleKind::Process) return fail_with(ERROR_INVALID_HANDLE);
  if (lpExitCode == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  *lpExitCode = static_cast<ProcessObject&>(*object).exit_code(fd_of(hProcess)).value_or(STILL_ACTIVE);
  return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  auto object = winsim::detail::object_or_fail(hProcess);
  if (!object) return FALSE;
  if (const auto script = winsim::detail::OnCall("TerminateProcess", winsim::TargetOf(hProcess));
      script.failed())
    return fail_with(script.error);
  if (object->kind() != HandleKind::Process) return fail_with(ERROR_INVALID_HANDLE);
  return static_cast<ProcessObject&>(*object).terminate(fd_of(hProcess), uExitCode);
}

HANDLE GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(getpid());
}
