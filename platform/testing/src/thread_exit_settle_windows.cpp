// Windows test programs run under Wine in our builds. Wine signals a thread's handle (so a join returns)
// and runs the thread's DLL_THREAD_DETACH before the thread's host side has finished exiting; a process
// that ends in that window can be killed by a segmentation fault inside Wine's ntdll, after every test
// passed. Seen with a core: the main thread in NtTerminateProcess while two threads were still inside
// their host-side exit, one of them faulting in Wine's signal handler. Our tests join every thread they
// start, but Media Foundation's and COM's own workers also end when the last test's tear-down shuts them
// down. So a test program whose last thread ended only just before it finishes waits briefly first;
// Windows itself has no such window, and programs that ended no thread recently do not wait at all.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

namespace {

// Generous against a loaded machine: a host-side thread exit takes well under a millisecond once the
// C library's unwinder is loaded, and a few milliseconds the first time.
constexpr ULONGLONG kSettleMilliseconds = 250;

std::atomic<ULONGLONG> last_thread_end{0};

void NTAPI NoteThreadEnd(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_DETACH) last_thread_end.store(GetTickCount64(), std::memory_order_relaxed);
}

class ThreadExitSettle final : public testing::Environment {
 public:
  void TearDown() override {
    const ULONGLONG ended = last_thread_end.load(std::memory_order_relaxed);
    if (ended == 0) return;
    const ULONGLONG since = GetTickCount64() - ended;
    if (since < kSettleMilliseconds) Sleep(static_cast<DWORD>(kSettleMilliseconds - since));
  }
};

[[maybe_unused]] testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new ThreadExitSettle);

}  // namespace

// The C runtime calls every TLS callback placed between its .CRT$XLA and .CRT$XLZ markers, for each thread
// that starts or ends, Windows' own workers included.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK quorv_note_thread_end =
    NoteThreadEnd;
