// Waits on any mix of handle kinds: each object names what signals it (nothing, a descriptor that polls
// readable, or a word in memory shared with other processes). Descriptors are polled; a shared word is
// slept on with a futex, which wakes as soon as its object is signalled from any process. A wait on both
// kinds, or on more than one shared word, sleeps in short slices on one of them and looks at all again.

#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    } else if (source.wake_word != nullptr) {
      signalled[i] = waited[i].object->signalled(waited[i].fd);
    } else if (source.readable_fd >= 0) {
      pollfd ready{source.readable_fd, POLLIN, 0};
      signalled[i] = poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP)) != 0;
    }
  }
  return signalled;
}

// The longest one sleep lasts while other objects of the wait cannot wake it.
constexpr int kSliceMilliseconds = 2;

// Sleeps until the word is no longer `seen`, the timeout has passed (-1: none), or a signal arrives.
void futex_sleep(const std::atomic<std::uint32_t>* word, std::uint32_t seen, int timeout_ms) {
  timespec timeout{.tv_sec = timeout_ms / 1000, .tv_nsec = static_cast<long>(timeout_ms % 1000) * 1'000'000};
  // Not FUTEX_PRIVATE_FLAG: the word lives in memory that other processes map as well.
  syscall(SYS_futex, const_cast<std::atomic<std::uint32_t>*>(word), FUTEX_WAIT, seen,
          timeout_ms < 0 ? nullptr : &timeout, nullptr, 0);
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
    if (const DWORD refusal = object->wait_refusal(fd); refusal != ERROR_SUCCESS) return wait_failed(refusal);
    waited.push_back(Waited{object, fd, object->wait_source(fd)});
  }
  if (const auto script = winsim::detail::OnCall("WaitForMultipleObjects", winsim::TargetOf(lpHandles[0]));
      script.failed()) {
    return wait_failed(script.error);
  }

  std::optional<Clock::time_point> deadline;
  if (dwMilliseconds != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
  // The first shared word of the wait, and what it held before the states were looked at, so that a
  // signal between the look and the sleep ends the sleep at once.
  const auto shared = std::find_if(waited.begin(), waited.end(),
                                   [](const Waited& each) { return each.source.wake_word != nullptr; });
  const std::size_t shared_words = static_cast<std::size_t>(std::count_if(
      waited.begin(), waited.end(), [](const Waited& each) { return each.source.wake_word != nullptr; }));
  while (true) {
    const std::uint32_t seen =
        shared != waited.end() ? shared->source.wake_word->load(std::memory_order_acquire) : 0;
    const std::vector<bool> signalled = signalled_now(waited);
    if (bWaitAll) {
      // Seeing each of them signalled means all are. An auto-reset event that another process takes in
      // between is not given back, where Windows would take all of them in one step; no caller waits for
      // all of several events.
      if (std::all_of(signalled.begin(), signalled.end(), [](bool s) { return s; })) {
        for (Waited& each : waited) each.object->wait_satisfied(each.fd);
        return WAIT_OBJECT_0;
      }
    } else if (const auto first = std::find(signalled.begin(), signalled.end(), true);
               first != signalled.end()) {
      const auto index = static_cast<std::size_t>(first - signalled.begin());
      if (waited[index].object->wait_satisfied(waited[index].fd))
        return WAIT_OBJECT_0 + static_cast<DWORD>(index);
      continue;
    }

    std::vector<pollfd> watched;
    for (std::size_t i = 0; i < waited.size(); ++i) {
      if (!signalled[i] && waited[i].source.readable_fd >= 0) {
        watched.push_back(pollfd{waited[i].source.readable_fd, POLLIN, 0});
      }
    }
    const int timeout = poll_timeout(deadline);
    if (deadline && timeout == 0) return WAIT_TIMEOUT;
    if (shared != waited.end()) {
      const bool alone = shared_words == 1 && watched.empty();
      futex_sleep(
          shared->source.wake_word, seen,
          alone ? timeout : (timeout < 0 ? kSliceMilliseconds : std::min(timeout, kSliceMilliseconds)));
      continue;
    }
    const int result = poll(watched.data(), watched.size(), timeout);
    if (result < 0 && errno != EINTR) return wait_failed(winsim::detail::win32_error_from_errno(errno));
  }
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
