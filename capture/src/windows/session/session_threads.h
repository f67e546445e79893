#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/error.h"
#include "windows/session/capture_session.h"
#include "windows/session/recorder_error.h"

namespace quorv::capture {

using ThreadResult = std::expected<void, Error>;

// A session thread whose result is kept for whoever joins it. An exception that escapes the body is
// the thread's uncaught fault: it ends the thread, not the process, and the joiner learns of it.
class SessionThread {
 public:
  static SessionThread start(std::function<ThreadResult()> body);

  SessionThread(SessionThread&&) noexcept = default;
  SessionThread& operator=(SessionThread&&) noexcept = default;
  // An unjoined thread is released: it goes on until it ends by itself.
  ~SessionThread();

  // The thread's result, or nothing when it ended by an uncaught fault.
  std::optional<ThreadResult> join();

 private:
  struct Outcome;
  SessionThread(std::thread thread, std::shared_ptr<Outcome> outcome);
  std::thread thread_;
  std::shared_ptr<Outcome> outcome_;
};

// The session the recorder holds: the running flag every session thread polls, and their handles.
class SessionThreads final : public CaptureSession {
 public:
  SessionThreads();
  // A session that was never stopped (a start that failed after some threads were started) releases its
  // threads: the running flag stays set, and each ends when it finds its channel closed.
  ~SessionThreads() override = default;

  std::shared_ptr<const std::atomic<bool>> running() const { return running_; }

  void add(SessionThread thread);

  // The first call clears the running flag and joins the threads in the order they were added; later
  // calls return at once.
  std::expected<void, RecorderError> stop() override;

 private:
  // A mutex that remembers being unlocked by a fault: an exception that unwinds through a holder marks it
  // broken, and the list it guards is no longer trusted.
  class ThreadListLock;

  const std::shared_ptr<std::atomic<bool>> running_;
  std::mutex mutex_;
  bool broken_ = false;  // guarded by mutex_
  std::vector<SessionThread> threads_;
};

}  // namespace quorv::capture
