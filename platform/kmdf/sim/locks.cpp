// Spin locks and wait locks. The stand-in's threads are ordinary ones, so both are mutexes; what the
// framework's verifier would catch (acquiring a lock the thread already holds, releasing one it does not
// hold) ends the process here.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "driver.h"

namespace winsim::kmdf::detail {
namespace {

class Lock final : public Object {
 public:
  explicit Lock(ObjectType type) : Object(type) {}

  void acquire(const char* call) {
    std::unique_lock lock(state_);
    check_not_owner(call);
    released_.wait(lock, [this] { return !held_; });
    take();
  }
  bool try_acquire_for(std::chrono::nanoseconds timeout, const char* call) {
    std::unique_lock lock(state_);
    check_not_owner(call);
    if (!released_.wait_for(lock, timeout, [this] { return !held_; })) return false;
    take();
    return true;
  }
  void release(const char* call) {
    {
      std::lock_guard lock(state_);
      if (!held_ || owner_ != std::this_thread::get_id()) {
        framework_violation(std::string(call) + " by a thread that does not hold the lock");
      }
      held_ = false;
      owner_ = std::thread::id();
    }
    released_.notify_one();
  }

 private:
  void check_not_owner(const char* call) const {
    if (held_ && owner_ == std::this_thread::get_id()) {
      framework_violation(std::string(call) + " by the thread that already holds the lock");
    }
  }
  void take() {
    held_ = true;
    owner_ = std::this_thread::get_id();
  }

  // A flag under a mutex rather than a timed mutex, whose timed locking not every thread checker follows.
  std::mutex state_;
  std::condition_variable released_;
  bool held_ = false;
  std::thread::id owner_;
};

}  // namespace
}  // namespace winsim::kmdf::detail

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::Lock;
using winsim::kmdf::detail::ObjectType;

NTSTATUS WdfSpinLockCreate(PWDF_OBJECT_ATTRIBUTES SpinLockAttributes, WDFSPINLOCK* SpinLock) {
  return winsim::kmdf::detail::create_handle<Lock>("WdfSpinLockCreate", SpinLockAttributes,
                                                   winsim::kmdf::detail::Driver::current(), SpinLock,
                                                   ObjectType::SpinLock);
}

VOID WdfSpinLockAcquire(WDFSPINLOCK SpinLock) {
  as<Lock>(SpinLock, ObjectType::SpinLock, "WdfSpinLockAcquire")->acquire("WdfSpinLockAcquire");
}

VOID WdfSpinLockRelease(WDFSPINLOCK SpinLock) {
  as<Lock>(SpinLock, ObjectType::SpinLock, "WdfSpinLockRelease")->release("WdfSpinLockRelease");
}

NTSTATUS WdfWaitLockCreate(PWDF_OBJECT_ATTRIBUTES LockAttributes, WDFWAITLOCK* Lock) {
  return winsim::kmdf::detail::create_handle<::Lock>("WdfWaitLockCreate", LockAttributes,
                                                     winsim::kmdf::detail::Driver::current(), Lock,
                                                     ObjectType::WaitLock);
}

NTSTATUS WdfWaitLockAcquire(WDFWAITLOCK Lock, PLONGLONG Timeout) {
  auto* lock = as<::Lock>(Lock, ObjectType::WaitLock, "WdfWaitLockAcquire");
  if (Timeout == nullptr) {
    lock->acquire("WdfWaitLockAcquire");
    return STATUS_SUCCESS;
  }
  // Only relative times make sense to a driver here; an absolute one is treated as "now".
  const LONGLONG units = *Timeout < 0 ? -*Timeout : 0;
  return lock->try_acquire_for(std::chrono::nanoseconds(units * 100), "WdfWaitLockAcquire") ? STATUS_SUCCESS
                                                                                            : STATUS_TIMEOUT;
}

VOID WdfWaitLockRelease(WDFWAITLOCK Lock) {
  as<::Lock>(Lock, ObjectType::WaitLock, "WdfWaitLockRelease")->release("WdfWaitLockRelease");
}
