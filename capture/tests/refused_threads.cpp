#include "refused_threads.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

// How many creations may still succeed; -1 when nothing is refused.
std::atomic<int> creations_allowed{-1};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  // The next definition in the search order: the C library's, or a sanitizer's that leads to it.
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  int allowed = creations_allowed.load();
  while (allowed >= 0) {
    if (allowed == 0) return EAGAIN;
    if (creations_allowed.compare_exchange_weak(allowed, allowed - 1)) break;
  }
  return real(thread, attributes, start, argument);
}

namespace quorv::testing {

ThreadRefusal::ThreadRefusal(int allowed) {
  creations_allowed = allowed;
}

ThreadRefusal::~ThreadRefusal() {
  creations_allowed = -1;
}

}  // namespace quorv::testing
