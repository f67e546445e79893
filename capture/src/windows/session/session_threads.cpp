#include "windows/session/session_threads.h"

#include <exception>
#include <utility>

#include "common/logging.h"

namespace quorv::capture {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows::session");
}

// Initial room for the video, two audio and the encode thread.
constexpr std::size_t kThreadCapacity = 4;

}  // namespace

struct SessionThread::Outcome {
  std::optional<ThreadResult> result;  // empty after an uncaught fault
};

SessionThread::SessionThread(std::thread thread, std::shared_ptr<Outcome> outcome)
    : thread_(std::move(thread)), outcome_(std::move(outcome)) {}

SessionThread SessionThread::start(std::function<ThreadResult()> body) {
  auto outcome = std::make_shared<Outcome>();
  std::thread thread([body = std::move(body), outcome]() noexcept {
    try {
      outcome->result = body();
    } catch (...) {
      outcome->result.reset();
    }
  });
  return SessionThread(std::move(thread), std::move(outcome));
}

SessionThread::~SessionThread() {
  if (thread_.joinable()) thread_.detach();
}

std::optional<ThreadResult> SessionThread::join() {
  thread_.join();
  return std::move(outcome_->result);
}

class SessionThreads::ThreadListLock {
 public:
  explicit ThreadListLock(SessionThreads& owner)
      : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
  ~ThreadListLock() {
    if (std::uncaught_exceptions() > exceptions_) owner_.broken_ = true;
  }
  bool broken() const { return owner_.broken_; }

 private:
  SessionThreads& owner_;
  std::lock_guard<std::mutex> lock_;
  const int exceptions_;
};

SessionThreads::SessionThreads() : running_(std::make_shared<std::atomic<bool>>(true)) {
  threads_.reserve(kThreadCapacity);
}

void SessionThreads::add(SessionThread thread) {
  ThreadListLock lock(*this);
  threads_.push_back(std::move(thread));
}

std::expected<void, RecorderError> SessionThreads::stop() {
  if (!running_->exchange(false)) return {};
  std::vector<SessionThread> threads;
  {
    ThreadListLock lock(*this);
    if (lock.broken()) return std::unexpected(RecorderError::generic("session lock poisoned"));
    threads.swap(threads_);
  }
  for (SessionThread& thread : threads) {
    // Threads after a faulted one are released with the vector, unjoined.
    auto result = thread.join();
    if (!result) return std::unexpected(RecorderError::generic("capture thread panicked"));
    if (!*result) log().error("capture thread failed: {}", result->error().chain());
  }
  return {};
}

}  // namespace quorv::capture
