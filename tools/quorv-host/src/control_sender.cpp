#include "control_sender.h"

#include "control_script.h"
#include "host_run.h"

namespace quorv::host {

void ControlSender::send_due(std::uint64_t frames,
                             std::optional<std::chrono::milliseconds> since_first_frame) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  for (auto& scheduled : schedule_.take_due(frames, since_first_frame)) {
    auto written = connection_.send(scheduled.control);
    if (!written) {
      // The helper is gone or stopped reading; what is left stays unsent.
      error_ = "sending " + describe_control(scheduled.control) + " failed: " + written.error().chain();
      closed_ = true;
      return;
    }
    if (status_ != nullptr) {
      status_->note("control sent at frame " + std::to_string(frames) + ": " +
                    describe_control(scheduled.control));
    }
    sent_.push_back(SentControl{std::move(scheduled), frames, since_first_frame});
  }
}

std::optional<std::chrono::milliseconds> ControlSender::next_time() {
  std::lock_guard lock(mutex_);
  return closed_ ? std::nullopt : schedule_.next_time();
}

void ControlSender::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  connection_.close_control();
}

std::vector<SentControl> ControlSender::take_sent() {
  std::lock_guard lock(mutex_);
  return std::move(sent_);
}

std::vector<ScheduledControl> ControlSender::take_not_sent() {
  std::lock_guard lock(mutex_);
  return schedule_.pending();
}

std::optional<std::string> ControlSender::error() {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace quorv::host
