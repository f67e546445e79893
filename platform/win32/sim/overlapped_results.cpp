#include "overlapped_results.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"

namespace winsim::detail {
namespace {

constexpr ULONG_PTR kStatusPending = 0x103;

struct Results {
  std::mutex mutex;
  std::condition_variable finished;
  // The error of each finished I/O whose result nobody asked for yet.
  std::unordered_map<const OVERLAPPED*, DWORD> errors;
};

Results& results() {
  static auto* instance = new Results;
  return *instance;
}

// Windows lets the low bit of hEvent keep the I/O from a completion port; the stand-in has no completion
// ports, and its handle values are descriptors, odd as often as even, so hEvent is taken as it is.
HANDLE event_of(const OVERLAPPED* overlapped) {
  return overlapped->hEvent;
}

ULONG_PTR internal_of(const OVERLAPPED* overlapped) {
  return __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE);
}

}  // namespace

void overlapped_started(OVERLAPPED* overlapped) {
  {
    std::lock_guard lock(results().mutex);
    results().errors.erase(overlapped);
    overlapped->InternalHigh = 0;
    __atomic_store_n(&overlapped->Internal, kStatusPending, __ATOMIC_RELEASE);
  }
  if (HANDLE event = event_of(overlapped); event != nullptr) ResetEvent(event);
}

void overlapped_finished(OVERLAPPED* overlapped, std::int32_t status, DWORD error, ULONG_PTR information) {
  const HANDLE event = event_of(overlapped);
  {
    std::lock_guard lock(results().mutex);
    results().errors[overlapped] = error;
    overlapped->InternalHigh = information;
    __atomic_store_n(&overlapped->Internal, static_cast<ULONG_PTR>(static_cast<std::uint32_t>(status)),
                     __ATOMIC_RELEASE);
  }
  results().finished.notify_all();
  if (event != nullptr) SetEvent(event);
}

}  // namespace winsim::detail

BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                         BOOL bWait) {
  using winsim::detail::fail_with;
  if (lpOverlapped == nullptr || lpNumberOfBytesTransferred == nullptr)
    return fail_with(ERROR_INVALID_PARAMETER);
  if (!winsim::detail::object_or_fail(hFile)) return FALSE;
  if (const auto script = winsim::detail::OnCall("GetOverlappedResult", winsim::TargetOf(hFile));
      script.failed()) {
    return fail_with(script.error);
  }
  auto& all = winsim::detail::results();
  std::unique_lock lock(all.mutex);
  if (winsim::detail::internal_of(lpOverlapped) == winsim::detail::kStatusPending) {
    if (!bWait) return fail_with(ERROR_IO_INCOMPLETE);
    all.finished.wait(
        lock, [&] { return winsim::detail::internal_of(lpOverlapped) != winsim::detail::kStatusPending; });
  }
  *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
  const auto status = static_cast<std::int32_t>(lpOverlapped->Internal);
  const auto found = all.errors.find(lpOverlapped);
  // An OVERLAPPED this process's I/O never finished: its status is all there is to go by.
  const DWORD error = found != all.errors.end() ? found->second
                      : status < 0              ? ERROR_GEN_FAILURE
                                                : ERROR_SUCCESS;
  if (status < 0 || error != ERROR_SUCCESS) return fail_with(error);
  return TRUE;
}
