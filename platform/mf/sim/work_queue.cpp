#include "work_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace winsim {

namespace {

class WorkQueue {
 public:
  WorkQueue() : thread_([this] { Run(); }) {}

  ~WorkQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    thread_.join();
  }

  void Put(std::function<void()> item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

 private:
  // A plain thread with a stop flag rather than std::jthread, which the fuzz build's libc++ lacks.
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return stopping_ || !items_.empty(); });
      if (stopping_) return;
      auto item = std::move(items_.front());
      items_.pop_front();
      lock.unlock();
      item();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> items_;
  bool stopping_ = false;
  // Last, so that the thread starts after the queue it reads and stops before it goes.
  std::thread thread_;
};

}  // namespace

void PutWorkItem(std::function<void()> item) {
  static WorkQueue queue;
  queue.Put(std::move(item));
}

}  // namespace winsim
