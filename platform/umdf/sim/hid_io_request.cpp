// A request the HID class driver sent, as the sender keeps it: waiting for it and cancelling it.

#include "platform/sim/umdf_hid_class_driver.h"
#include "request.h"

namespace winsim::umdf {

bool HidIoRequest::Completed() const {
  std::lock_guard lock(mutex_);
  return done_;
}

HidIoResult HidIoRequest::Wait() const {
  std::unique_lock lock(mutex_);
  completed_.wait(lock, [this] { return done_; });
  return result_;
}

std::optional<HidIoResult> HidIoRequest::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  if (!completed_.wait_for(lock, timeout, [this] { return done_; })) return std::nullopt;
  return result_;
}

bool HidIoRequest::Cancel() {
  kmdf::detail::Request* request = nullptr;
  {
    // Referenced before finish() can clear the pointer, so the request outlives a completion that races
    // with the cancellation.
    std::lock_guard lock(mutex_);
    if (done_ || request_ == nullptr) return false;
    request = request_;
    request->reference();
  }
  request->cancel();
  request->dereference();
  return true;
}

void HidIoRequest::finish(HidIoResult result) {
  {
    std::lock_guard lock(mutex_);
    request_ = nullptr;
    result_ = std::move(result);
    done_ = true;
  }
  completed_.notify_all();
}

}  // namespace winsim::umdf
