// Named pipes' Win32 calls; the objects behind them are in named_pipe_objects.h.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "handle_table.h"
#include "last_error.h"
#include "named_pipe_objects.h"
#include "named_pipes_client.h"
#include "platform/sim/call_script.h"
#include "security_descriptors.h"
#include "shared_objects.h"

using winsim::detail::fail_with;

namespace {

constexpr DWORD kDefaultWaitMilliseconds = 50;
// How often a wait asks the server again whether an instance listens.
constexpr auto kWaitPoll = std::chrono::milliseconds(2);

std::shared_ptr<winsim::detail::PipeInstance> instance_or_fail(HANDLE handle) {
  auto object = winsim::detail::object_or_fail(handle);
  if (!object) return nullptr;
  auto instance = std::dynamic_pointer_cast<winsim::detail::PipeInstance>(object);
  // A client's end or another kind of handle: the call is not one for it.
  if (!instance) fail_with(ERROR_INVALID_FUNCTION);
  return instance;
}

}  // namespace

HANDLE CreateNamedPipeW(LPCWSTR lpName, DWORD dwOpenMode, DWORD dwPipeMode, DWORD nMaxInstances, DWORD, DWORD,
                        DWORD, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  if (const auto script =
          winsim::detail::OnCall("CreateNamedPipeW", winsim::kAnyTarget, winsim::detail::name_detail(lpName));
      script.failed()) {
    fail_with(script.error);
    return INVALID_HANDLE_VALUE;
  }
  const std::string address = winsim::detail::pipe_address(lpName);
  if (address.empty()) {
    fail_with(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // Only byte-mode blocking pipes are made here.
  if ((dwOpenMode & PIPE_ACCESS_DUPLEX) == 0 || nMaxInstances == 0 ||
      nMaxInstances > PIPE_UNLIMITED_INSTANCES ||
      (dwPipeMode & (PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT)) != 0) {
    fail_with(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::uint8_t> security;
  if (const DWORD error = winsim::detail::creation_security(lpSecurityAttributes, security);
      error != ERROR_SUCCESS) {
    fail_with(error);
    return INVALID_HANDLE_VALUE;
  }
  return winsim::detail::create_pipe_instance(address, dwOpenMode, nMaxInstances, security);
}

BOOL ConnectNamedPipe(HANDLE hNamedPipe, LPOVERLAPPED lpOverlapped) {
  if (const auto script = winsim::detail::OnCall("ConnectNamedPipe", winsim::TargetOf(hNamedPipe));
      script.failed()) {
    return fail_with(script.error);
  }
  if (lpOverlapped != nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  const auto instance = instance_or_fail(hNamedPipe);
  return instance ? instance->connect() : FALSE;
}

BOOL DisconnectNamedPipe(HANDLE hNamedPipe) {
  if (const auto script = winsim::detail::OnCall("DisconnectNamedPipe", winsim::TargetOf(hNamedPipe));
      script.failed()) {
    return fail_with(script.error);
  }
  const auto instance = instance_or_fail(hNamedPipe);
  return instance ? instance->disconnect() : FALSE;
}

BOOL WaitNamedPipeW(LPCWSTR lpNamedPipeName, DWORD nTimeOut) {
  if (const auto script = winsim::detail::OnCall("WaitNamedPipeW", winsim::kAnyTarget,
                                                 winsim::detail::name_detail(lpNamedPipeName));
      script.failed()) {
    return fail_with(script.error);
  }
  const std::string address = winsim::detail::pipe_address(lpNamedPipeName);
  if (address.empty()) return fail_with(ERROR_INVALID_NAME);
  const DWORD timeout = nTimeOut == NMPWAIT_USE_DEFAULT_WAIT ? kDefaultWaitMilliseconds : nTimeOut;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  while (true) {
    int fd = -1;
    switch (winsim::detail::request_pipe(address, 0, true, fd)) {
      case winsim::detail::PipeAnswer::Accepted:
        return TRUE;
      case winsim::detail::PipeAnswer::NotFound:
        return fail_with(ERROR_FILE_NOT_FOUND);
      case winsim::detail::PipeAnswer::Busy:
      case winsim::detail::PipeAnswer::Denied:
        break;
    }
    if (timeout != NMPWAIT_WAIT_FOREVER && std::chrono::steady_clock::now() >= deadline) {
      return fail_with(ERROR_SEM_TIMEOUT);
    }
    std::this_thread::sleep_for(kWaitPoll);
  }
}

namespace winsim::detail {

bool is_pipe_path(LPCWSTR path) {
  return !pipe_address(path).empty();
}

HANDLE open_pipe_client(LPCWSTR path, DWORD access) {
  int fd = -1;
  switch (request_pipe(pipe_address(path), access, false, fd)) {
    case PipeAnswer::Accepted:
      return HandleTable::instance().add(fd, std::make_shared<PipeClient>(access));
    case PipeAnswer::NotFound:
      fail_with(ERROR_FILE_NOT_FOUND);
      break;
    case PipeAnswer::Busy:
      fail_with(ERROR_PIPE_BUSY);
      break;
    case PipeAnswer::Denied:
      fail_with(ERROR_ACCESS_DENIED);
      break;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace winsim::detail
