#pragma once

// The gamepad bus driver's control interface as user mode reaches it: the bus found by its device
// interface, one handle per pad, and the three I/O controls. Every failure names its call.

#include <platform/win32.h>

#include <cstdint>
#include <expected>
#include <string>

#include "common/error.h"
#include "common/system_error.h"
#include "gamepad_script.h"
#include "platform/owned_handle.h"

namespace quorv::host {

// What the pad's class driver last commanded, as the bus reports it.
struct GamepadOutput {
  std::int32_t led_slot = -1;  // -1 until a player LED is set
  std::uint64_t sequence = 0;  // moves with every LED or rumble command
  std::uint8_t large_motor = 0;
  std::uint8_t small_motor = 0;
};

// The path of the first device interface of the bus's class.
std::expected<WideString, Error> find_gamepad_bus();

// A new handle on the bus, which becomes a pad once plugged in; closing it unplugs the pad.
std::expected<OwnedHandle, Error> open_gamepad_bus(const WideString& path);
std::expected<void, Error> plug_in_gamepad(HANDLE pad);
std::expected<void, Error> send_gamepad_report(HANDLE pad, const GamepadReport& report);
std::expected<GamepadOutput, Error> read_gamepad_output(HANDLE pad);

}  // namespace quorv::host
