#pragma once

// Real H.264 for tests, made and read back by OpenH264 itself, so that a decoder under test is compared
// with an engine it does not share code with.

#include <cstdint>
#include <vector>

namespace quorv::testing_support {

using AccessUnit = std::vector<std::uint8_t>;

// `count` Annex B access units of a grey picture with a bright square that moves one column right per
// frame; the first carries the sequence headers and an IDR picture. Sizes are even.
std::vector<AccessUnit> encode_moving_square(int width, int height, int count);

struct I420Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> y, u, v;  // rows packed
};

// Every picture OpenH264 decodes from the access units, in order; empty on a decoding error.
std::vector<I420Frame> decode_with_openh264(const std::vector<AccessUnit>& access_units);

}  // namespace quorv::testing_support
