#include "gamepad_session.h"

#include <chrono>
#include <string>
#include <thread>

#include "common/system_error.h"
#include "gamepad_bus.h"

namespace quorv::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(10);
// How long Plug and Play may take to create a pad after plug-in, and the demo's class driver to start it
// and light its LED.
constexpr auto kPadWait = std::chrono::seconds(10);

struct Pad {
  unsigned number = 0;
  OwnedHandle handle;
  GamepadOutput seen;
  // The last failure printed for reading the state, so that a pad that keeps failing prints it once.
  std::string read_failure;
};

// Prints what moved since the last read.
void poll(Pad& pad, std::FILE* out, std::FILE* err) {
  auto output = read_gamepad_output(pad.handle.get());
  if (!output) {
    const std::string failure = output.error().chain();
    if (failure != pad.read_failure) std::fprintf(err, "pad %u: %s\n", pad.number, failure.c_str());
    pad.read_failure = failure;
    return;
  }
  pad.read_failure.clear();
  if (output->sequence == pad.seen.sequence) return;
  if (output->led_slot != pad.seen.led_slot)
    std::fprintf(out, "pad %u led %d\n", pad.number, output->led_slot);
  if (output->large_motor != pad.seen.large_motor || output->small_motor != pad.seen.small_motor) {
    std::fprintf(out, "pad %u rumble large %u small %u\n", pad.number, output->large_motor,
                 output->small_motor);
  }
  pad.seen = *output;
}

// The bus answers for a pad only once Plug and Play has created its device, a little after plug-in; until
// then its controls fail, which is no failure of this host.
std::expected<void, Error> wait_until_present(const Pad& pad) {
  const auto give_up = Clock::now() + kPadWait;
  while (true) {
    auto output = read_gamepad_output(pad.handle.get());
    if (output) return {};
    if (Clock::now() > give_up)
      return std::unexpected(output.error().context("pad " + std::to_string(pad.number) + " never appeared"));
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::expected<void, Error> wait_for_class_driver(std::vector<Pad>& pads, std::FILE* out, std::FILE* err) {
  const auto give_up = Clock::now() + kPadWait;
  for (Pad& pad : pads) {
    while (pad.seen.led_slot < 0) {
      if (Clock::now() > give_up)
        return std::unexpected(Error("pad " + std::to_string(pad.number) + ": no class driver lit its LED"));
      std::this_thread::sleep_for(kPollInterval);
      poll(pad, out, err);
    }
  }
  return {};
}

}  // namespace

std::expected<void, Error> run_gamepad_session(const GamepadOptions& options,
                                               const std::vector<GamepadEvent>& events, std::FILE* out,
                                               std::FILE* err) {
  auto bus = find_gamepad_bus();
  if (!bus) return std::unexpected(bus.error());
  auto bus_text = to_utf8(*bus);
  std::fprintf(out, "bus %s\n", bus_text ? bus_text->c_str() : "?");

  std::vector<Pad> pads;
  for (unsigned number = 1; number <= options.pads; ++number) {
    auto handle = open_gamepad_bus(*bus);
    if (!handle) return std::unexpected(handle.error().context("pad " + std::to_string(number)));
    if (auto plugged = plug_in_gamepad(handle->get()); !plugged)
      return std::unexpected(plugged.error().context("pad " + std::to_string(number)));
    pads.push_back(Pad{number, std::move(*handle), {}, {}});
  }
  for (const Pad& pad : pads) {
    if (auto present = wait_until_present(pad); !present) return present;
    std::fprintf(out, "pad %u plugged in\n", pad.number);
    std::fflush(out);
  }
  if (options.demo) {
    if (auto answered = wait_for_class_driver(pads, out, err); !answered) return answered;
  }

  const auto start = Clock::now();
  std::size_t next = 0;
  std::size_t sent = 0;
  while (true) {
    const auto elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    const bool last_round = elapsed >= options.duration();
    for (; next < events.size() && events[next].at_ms <= std::min(elapsed, options.duration()); ++next) {
      const GamepadEvent& event = events[next];
      Pad& pad = pads.at(event.pad - 1);
      if (auto delivered = send_gamepad_report(pad.handle.get(), event.report); !delivered) {
        std::fprintf(err, "pad %u: %s\n", pad.number, delivered.error().chain().c_str());
        continue;
      }
      ++sent;
      std::fprintf(out, "pad %u report at %llums %s\n", pad.number,
                   static_cast<unsigned long long>(event.at_ms), describe_report(event.report).c_str());
    }
    for (Pad& pad : pads) poll(pad, out, err);
    std::fflush(out);
    if (last_round) break;
    std::this_thread::sleep_for(kPollInterval);
  }

  for (Pad& pad : pads) {
    pad.handle.reset();
    std::fprintf(out, "pad %u unplugged\n", pad.number);
  }
  std::fprintf(out, "sent %zu reports to %zu pads\n", sent, pads.size());
  return {};
}

}  // namespace quorv::host
