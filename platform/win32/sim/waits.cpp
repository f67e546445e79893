// Waits on any mix of handle kinds: each object names what signals it (nothing, or a descriptor that
// polls readable), so one poll serves them all.

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"

namespace {

using Clock = std::chrono::steady_clock;
using winsim::detail::KernelObject;
using winsim::detail::WaitSource;

struct Waited {
  std::shared_ptr<KernelObject> object;  // null for this process's own pseudo handle
  int fd = -1;
  WaitSource source;
};

DWORD wait_failed(DWORD error) {
  winsim::detail::fail_with(error);
  return WAIT_FAILED;
}

// Milliseconds left until the deadline for poll, -1 for none.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF));
}

// Which of the waited objects are signalled right now.
std::vector<bool> signalled_now(const std::vector<Waited>& waited) {
  std::vector<bool> signalled(waited.size(), false);
  for (std::size_t i = 0; i < waited.size(); ++i) {
    const WaitSource& source = waited[i].source;
    if (source.always_signalled) {
      signalled[i] = true;
    } else if (source.readable_fd >= 0) {
      pollfd ready{source.readable_fd, POLLIN, 0};
      signalled[i] = poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP)) != 0;
    }
  }
  return signalled;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) {
    return wait_failed(ERROR_INVALID_PARAMETER);
  }
  std::vector<Waited> waited;
  for (DWORD i = 0; i < nCount; ++i) {
    const HANDLE handle = lpHandles[i];
    // This process's pseudo handle is signalled only once this process has ended, which no wait sees.
    if (handle == GetCurrentProcess()) {
      waited.push_back(Waited{});
      continue;
    }
    auto object = winsim::detail::object_or_fail(handle);
    if (!object) return WAIT_FAILED;
    const int fd = winsim::detail::fd_of(handle);
    waited.push_back(Waited{object, fd, object->wait_source(fd)});
  }
  if (const auto script = winsim::detail::OnCall("WaitForMultipleObjects", winsim::TargetOf(lpHandles[0]));
      script.failed()) {
    return wait_failed(script.error);
  }

  std::optional<Clock::time_point> deadline;
  if (dwMilliseconds != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
  while (true) {
    const std::vector<bool> signalled = signalled_now(waited);
    if (bWaitAll) {
      // The kinds here stay signalled once they are, so seeing each of them signalled means all are.
      if (std::all_of(signalled.begin(), signalled.end(), [](bool s) { return s; })) {
        for (Waited& each : waited) each.object->wait_satisfied(each.fd);
        return WAIT_OBJECT_0;
      }
    } else if (const auto first = std::find(signalled.begin(), signalled.end(), true);
               first != signalled.end()) {
      const auto index = static_cast<std::size_t>(first - signalled.begin());
      waited[index].object->wait_satisfied(waited[index].fd);
      return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    }

    std::vector<pollfd> watched;
    for (std::size_t i = 0; i < waited.size(); ++i) {
      if (!signalled[i] && waited[i].source.readable_fd >= 0) {
        watched.push_back(pollfd{waited[i].source.readable_fd, POLLIN, 0});
      }
    }
    const int timeout = poll_timeout(deadline);
    if (deadline && timeout == 0) return WAIT_TIMEOUT;
    const int result = poll(watched.data(), watched.size(), timeout);
    if (result < 0 && errno != EINTR) return wait_failed(winsim::detail::win32_error_from_errno(errno));
  }
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
