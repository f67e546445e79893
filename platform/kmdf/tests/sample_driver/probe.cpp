// The tests' view of the sample driver.

#include <mutex>
#include <vector>

#include "../event_log.h"
#include "driver.h"

namespace sample_probe {
namespace {

// The mutex guards create_refusal and device; events is used without it.
struct State {
  std::mutex mutex;
  kmdf_test::EventLog events;
  NTSTATUS create_refusal = STATUS_SUCCESS;
  WDFDEVICE device = nullptr;
};

State& state() {
  // Built on first use, which C++ makes thread-safe, and kept for the whole run, across devices.
  static State instance;
  return instance;
}

}  // namespace

std::vector<std::string> TakeEvents() {
  return state().events.take();
}

void Record(std::string event) {
  state().events.record(std::move(event));
}

ULONG HeldCount() {
  SAMPLE_DEVICE_CONTEXT* context = SampleGetDeviceContext(Device());
  // Taken as SampleHold and the cancel callback take it, so the count reflects only finished adds
  // and removals; Device() must be set for a context to exist.
  WdfSpinLockAcquire(context->HeldLock);
  const ULONG count = WdfCollectionGetCount(context->Held);
  WdfSpinLockRelease(context->HeldLock);
  return count;
}

WDFREQUEST FirstHeld() {
  SAMPLE_DEVICE_CONTEXT* context = SampleGetDeviceContext(Device());
  WdfSpinLockAcquire(context->HeldLock);
  auto request = static_cast<WDFREQUEST>(WdfCollectionGetFirstItem(context->Held));
  WdfSpinLockRelease(context->HeldLock);
  return request;
}

void ReleaseHeld(NTSTATUS status, ULONG_PTR information) {
  SAMPLE_DEVICE_CONTEXT* context = SampleGetDeviceContext(Device());
  std::vector<WDFREQUEST> taken;
  // The collection is emptied under the lock, oldest first, and the requests are completed only
  // after the lock is released.
  WdfSpinLockAcquire(context->HeldLock);
  while (WdfCollectionGetCount(context->Held) != 0) {
    auto request = static_cast<WDFREQUEST>(WdfCollectionGetFirstItem(context->Held));
    // The request stays valid after it leaves the collection: the driver still owns it.
    taken.push_back(request);
    // Index 0 is the item just read, so each pass takes the oldest one left.
    WdfCollectionRemoveItem(context->Held, 0);
  }
  WdfSpinLockRelease(context->HeldLock);
  for (WDFREQUEST request : taken) {
    // A request whose cancel callback already runs is that callback's to complete.
    if (WdfRequestUnmarkCancelable(request) != STATUS_CANCELLED) {
      WdfRequestCompleteWithInformation(request, status, information);
    }
  }
}

void RefuseNextCreate(NTSTATUS status) {
  std::lock_guard lock(state().mutex);
  // A second call before any create replaces the first, so only the later status is used.
  state().create_refusal = status;
}

NTSTATUS TakeCreateRefusal() {
  std::lock_guard lock(state().mutex);
  // Reads and resets in one step under the mutex.
  return std::exchange(state().create_refusal, STATUS_SUCCESS);
}

WDFDEVICE Device() {
  std::lock_guard lock(state().mutex);
  return state().device;
}

void SetDevice(WDFDEVICE device) {
  std::lock_guard lock(state().mutex);
  state().device = device;
}

}  // namespace sample_probe
