#include "work_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace winsim {

namespace {

class WorkQueue {
 public:
  WorkQueue() : thread_([this](std::stop_token stop) { Run(stop); }) {}

  ~WorkQueue() {
    thread_.request_stop();
    ready_.notify_all();
  }

  void Put(std::function<void()> item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

 private:
  void Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (ready_.wait(lock, stop, [this] { return !items_.empty(); })) {
      auto item = std::move(items_.front());
      items_.pop_front();
      lock.unlock();
      item();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> items_;
  // Last, so that the thread starts after the queue it reads and stops before it goes.
  std::jthread thread_;
};

}  // namespace

void PutWorkItem(std::function<void()> item) {
  static WorkQueue queue;
  queue.Put(std::move(item));
}

}  // namespace winsim
