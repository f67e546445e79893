#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "control_schedule.h"
#include "helper_connection.h"
#include "sent_control.h"
#include "status_output.h"

namespace quorv::host {

// The control pipe shared by the frame reader (frame-triggered messages go out right after their frame)
// and the run loop (timed messages, and closing the pipe): one writer at a time, nothing after closing.
class ControlSender {
 public:
  ControlSender(HelperConnection& connection, std::vector<ScheduledControl> schedule, StatusOutput* status)
      : connection_(connection), schedule_(std::move(schedule)), status_(status) {}

  // Sends every message due at `frames` received frames and `since_first_frame`.
  void send_due(std::uint64_t frames, std::optional<std::chrono::milliseconds> since_first_frame);
  // The earliest time-triggered message still to send, as time after the first frame.
  std::optional<std::chrono::milliseconds> next_time();
  // Closes the control pipe, the helper's sign to finish.
  void close();

  std::vector<SentControl> take_sent();
  std::vector<ScheduledControl> take_not_sent();
  std::optional<std::string> error();

 private:
  HelperConnection& connection_;
  std::mutex mutex_;
  ControlSchedule schedule_;
  StatusOutput* status_;
  bool closed_ = false;
  std::vector<SentControl> sent_;
  std::optional<std::string> error_;
};

}  // namespace quorv::host
