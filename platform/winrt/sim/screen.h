#pragma once

// The stand-in screen: one set of controls for every capture session, and the picture it shows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/d3d11.h"

namespace winsim::detail {

// How long one picture stays up on an output of `output_hz`, unless the test set a rate; nothing while
// the screen is paused.
std::optional<std::chrono::nanoseconds> ScreenPeriod(double output_hz);

bool CaptureSupported();
void CountProducedFrame();

// Bytes per pixel of the formats a capture pool makes.
std::size_t PictureBytesPerPixel(DXGI_FORMAT format);

// Picture `number` into `pixels` (rows of `pitch` bytes): a dark background, a bright bar that moves with
// every picture and the picture's number in digits at the top left, so that two pictures always differ
// and a person looking at one can tell which it is.
void PaintPicture(std::uint64_t number, DXGI_FORMAT format, std::uint32_t width, std::uint32_t height,
                  std::span<std::byte> pixels, std::size_t pitch);

}  // namespace winsim::detail
