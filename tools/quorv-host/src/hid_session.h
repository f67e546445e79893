#pragma once

// The host's side of one virtual HID device for one run: create and start it, send its input reports on
// time, answer the operations Windows sends it, remove it.

#include <cstdio>
#include <expected>
#include <vector>

#include "common/error.h"
#include "hid_options.h"
#include "hid_rules.h"
#include "hid_script.h"

namespace quorv::host {

struct HidDeviceRun {
  std::vector<std::uint8_t> descriptor;
  std::vector<HidInputEvent> reports;
  std::vector<HidRule> rules;
};

// Prints the lines kHidUsage lists on `out` and each failing answer or report on `err`. Fails when the
// device cannot be set up or a get-operation request fails.
std::expected<void, Error> run_hid_session(const HidOptions& options, const HidDeviceRun& run, std::FILE* out,
                                           std::FILE* err);

}  // namespace quorv::host
