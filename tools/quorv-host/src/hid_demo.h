#pragma once

// What `quorv-host hid --demo` brings instead of files: a mouse-like device, its reports and answers.

#include <string_view>
#include <vector>

#include <cstdint>

namespace quorv::host {

// A three-button mouse with numbered reports: input 1 (buttons, x, y, wheel: 5 bytes with the ID), output
// 2 (one vendor byte: 2 bytes) and feature 3 (two vendor bytes: 3 bytes).
extern const std::vector<std::uint8_t> kHidDemoDescriptor;

// In the script and rule formats: a few movements and a click, and the feature's and an input report's
// contents.
inline constexpr std::string_view kHidDemoScript =
    "at 0ms 01 00 05 fb 00\n"
    "at 20ms 01 01 00 00 00\n"
    "at 40ms 01 00 00 00 01\n";
inline constexpr std::string_view kHidDemoRules =
    "get-feature 3 ok 03 0a 00\n"
    "get-input 1 ok 01 00 00 00 00\n";

}  // namespace quorv::host
