#pragma once

// The host's side of the gamepad bus for one run: plug the pads in, feed them their reports on time, read
// back what their class driver commands, unplug them.

#include <cstdio>
#include <expected>
#include <vector>

#include "common/error.h"
#include "gamepad_options.h"
#include "gamepad_script.h"

namespace quorv::host {

// Prints the lines kGamepadUsage lists on `out` and each failing call on `err`. Fails when the bus
// cannot be found or a pad cannot be plugged in (or, with --demo, when no class driver answers).
std::expected<void, Error> run_gamepad_session(const GamepadOptions& options,
                                               const std::vector<GamepadEvent>& events, std::FILE* out,
                                               std::FILE* err);

}  // namespace quorv::host
