// Spin locks and wait locks. The stand-in's threads are ordinary ones, so both are mutexes; what the
// framework's verifier would catch (acquiring a lock the thread already holds, releasing one it does not
// hold) ends the process here. A spin lock raises its holder to DISPATCH_LEVEL, where nothing may wait:
// acquiring a wait lock there, other than by trying with a zero timeout, is a violation too.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "driver.h"
#include "irql.h"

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
  // What the holder's IRQL was before a spin lock raised it; written and read by the holder only.
  KIRQL previous_irql = PASSIVE_LEVEL;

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
  auto* lock = as<Lock>(SpinLock, ObjectType::SpinLock, "WdfSpinLockAcquire");
  lock->acquire("WdfSpinLockAcquire");
  // A UMDF spin lock is a critical section of the host process; no level to raise.
  if (!winsim::kmdf::detail::in_user_mode_driver(lock)) {
    lock->previous_irql = winsim::kmdf::detail::raise_to_dispatch("WdfSpinLockAcquire");
  }
}

VOID WdfSpinLockRelease(WDFSPINLOCK SpinLock) {
  auto* lock = as<Lock>(SpinLock, ObjectType::SpinLock, "WdfSpinLockRelease");
  const KIRQL previous = lock->previous_irql;
  lock->release("WdfSpinLockRelease");
  if (!winsim::kmdf::detail::in_user_mode_driver(lock)) winsim::kmdf::detail::lower_irql(previous);
}

NTSTATUS WdfWaitLockCreate(PWDF_OBJECT_ATTRIBUTES LockAttributes, WDFWAITLOCK* Lock) {
  return winsim::kmdf::detail::create_handle<::Lock>("WdfWaitLockCreate", LockAttributes,
                                                     winsim::kmdf::detail::Driver::current(), Lock,
                                                     ObjectType::WaitLock);
}

NTSTATUS WdfWaitLockAcquire(WDFWAITLOCK Lock, PLONGLONG Timeout) {
  auto* lock = as<::Lock>(Lock, ObjectType::WaitLock, "WdfWaitLockAcquire");
  // Only a try (a zero timeout) never waits, and only a try is allowed up to DISPATCH_LEVEL.
  if (Timeout == nullptr || *Timeout != 0) {
    winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfWaitLockAcquire");
  }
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
