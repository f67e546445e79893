#include "child_process.h"

#include <utility>

#include "common/system_error.h"

namespace quorv::host {

std::string quote_argument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes only escape when a quote follows them.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string build_command_line(const std::string& program, const std::vector<std::string>& arguments) {
  // The program name is split without backslash rules, so it is only ever wrapped in quotes.
  std::string line;
  line.push_back('"');
  line.append(program);
  line.push_back('"');
  for (const auto& argument : arguments) {
    line.push_back(' ');
    line.append(quote_argument(argument));
  }
  return line;
}

std::expected<ChildProcess, Error> ChildProcess::start(const std::string& program,
                                                       const std::vector<std::string>& arguments,
                                                       const StandardHandles& standard,
                                                       std::vector<WCHAR> environment) {
  auto application = to_wide(program);
  auto command_line = to_wide(build_command_line(program, arguments));
  if (!application) return std::unexpected(application.error());
  if (!command_line) return std::unexpected(command_line.error());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (standard.output != nullptr || standard.error != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = standard.output;
    startup.hStdError = standard.error;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application->c_str(), command_line->data(), nullptr, nullptr, TRUE,
                      environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                      environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process)) {
    return std::unexpected(last_win32_error().context("CreateProcessW failed for " + program));
  }
  // Only the process is waited for; its first thread is of no use here.
  const OwnedHandle thread(process.hThread);
  return ChildProcess(OwnedHandle(process.hProcess));
}

std::expected<std::optional<DWORD>, Error> ChildProcess::wait(DWORD milliseconds) {
  const DWORD waited = WaitForSingleObject(process_.get(), milliseconds);
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  if (waited != WAIT_OBJECT_0)
    return std::unexpected(last_win32_error().context("WaitForSingleObject failed"));
  DWORD code = 0;
  if (auto exited = check_win32(GetExitCodeProcess(process_.get(), &code), "GetExitCodeProcess"); !exited) {
    return std::unexpected(exited.error());
  }
  return code;
}

std::expected<void, Error> ChildProcess::terminate(UINT exit_code) {
  return check_win32(TerminateProcess(process_.get(), exit_code), "TerminateProcess");
}

}  // namespace quorv::host
