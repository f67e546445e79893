#pragma once

// The system refusing new threads, as when a process has run out of them. A program that links
// refused_threads.cpp gets its thread creation through it: while a ThreadRefusal lives, the first
// `allowed` creations succeed and every later one fails with EAGAIN, which std::thread reports as a
// std::system_error. Linux test programs only: it takes the place of pthread_create.

namespace quorv::testing {

class ThreadRefusal {
 public:
  explicit ThreadRefusal(int allowed);
  ThreadRefusal(const ThreadRefusal&) = delete;
  ThreadRefusal& operator=(const ThreadRefusal&) = delete;
  ~ThreadRefusal();
};

}  // namespace quorv::testing
