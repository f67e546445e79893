#include "control_schedule.h"

#include <algorithm>

#include "common/parse_number.h"
#include "control_script.h"

namespace quorv::host {

std::expected<ScheduledControl, Error> parse_scheduled_control(std::string_view text) {
  const std::size_t colon = text.find(':');
  const auto bad_trigger = [&] {
    return std::unexpected(Error("invalid control schedule '" + std::string(text) +
                                 "' (expected FRAME:MESSAGE or MSms:MESSAGE)"));
  };
  if (colon == std::string_view::npos) return bad_trigger();
  std::string_view when = text.substr(0, colon);
  ControlTrigger trigger;
  if (when.ends_with("ms")) {
    trigger.kind = ControlTrigger::Kind::AfterFirstFrameMs;
    when.remove_suffix(2);
  }
  auto count = parse_unsigned<std::uint64_t>(when);
  if (!count) return bad_trigger();
  trigger.count = *count;
  auto control = parse_control(text.substr(colon + 1));
  if (!control) return std::unexpected(std::move(control.error()));
  return ScheduledControl{trigger, *control};
}

std::string describe_scheduled_control(const ScheduledControl& scheduled) {
  const bool timed = scheduled.trigger.kind == ControlTrigger::Kind::AfterFirstFrameMs;
  return std::to_string(scheduled.trigger.count) + (timed ? "ms:" : ":") +
         describe_control(scheduled.control);
}

std::vector<ScheduledControl> ControlSchedule::take_due(
    std::uint64_t frames, std::optional<std::chrono::milliseconds> since_first_frame) {
  const auto due = [&](const ScheduledControl& scheduled) {
    if (scheduled.trigger.kind == ControlTrigger::Kind::AfterFrames) return frames >= scheduled.trigger.count;
    return since_first_frame &&
           static_cast<std::uint64_t>(since_first_frame->count()) >= scheduled.trigger.count;
  };
  std::vector<ScheduledControl> taken;
  std::erase_if(pending_, [&](const ScheduledControl& scheduled) {
    if (!due(scheduled)) return false;
    taken.push_back(scheduled);
    return true;
  });
  return taken;
}

std::optional<std::chrono::milliseconds> ControlSchedule::next_time() const {
  std::optional<std::chrono::milliseconds> next;
  for (const auto& scheduled : pending_) {
    if (scheduled.trigger.kind != ControlTrigger::Kind::AfterFirstFrameMs) continue;
    const std::chrono::milliseconds at(scheduled.trigger.count);
    if (!next || at < *next) next = at;
  }
  return next;
}

}  // namespace quorv::host
