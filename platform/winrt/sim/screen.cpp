#include "screen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <ostream>

#include "platform/sim/call_script.h"
#include "platform/sim/winrt_control.h"

namespace winsim::detail {
namespace {

std::atomic<bool> g_paused{false};
std::atomic<double> g_rate{0};
std::atomic<bool> g_supported{true};
std::atomic<std::uint64_t> g_produced{0};

// A 3x5 font for the digits, one row per entry, the leftmost column in the high bit.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

// Colours at their byte form in each format: B8G8R8A8, or R16G16B16A16 half floats (0.125 and 1.0).
struct Colour {
  std::array<std::byte, 8> bytes;
};

Colour colour(DXGI_FORMAT format, std::uint8_t grey);

Colour colour(DXGI_FORMAT format, bool bright) {
  return colour(format, static_cast<std::uint8_t>(bright ? 0xFF : 0x20));
}

// A grey level; the FP16 form keeps only dark or bright.
Colour colour(DXGI_FORMAT format, std::uint8_t grey) {
  Colour c{};
  const bool bright = grey >= 0x80;
  if (format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
    const std::uint16_t level = bright ? 0x3C00 : 0x3000;
    const std::uint16_t one = 0x3C00;
    const std::array<std::uint16_t, 4> halves = {level, level, level, one};
    std::memcpy(c.bytes.data(), halves.data(), sizeof halves);
  } else {
    const auto level = static_cast<std::byte>(grey);
    c.bytes = {level, level, level, std::byte{0xFF}};
  }
  return c;
}

class Canvas {
 public:
  Canvas(DXGI_FORMAT format, std::uint32_t width, std::uint32_t height, std::span<std::byte> pixels,
         std::size_t pitch)
      : format_(format),
        bpp_(PictureBytesPerPixel(format)),
        width_(width),
        height_(height),
        pixels_(pixels),
        pitch_(pitch) {}

  void Fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, bool bright) {
    Fill(x, y, w, h, colour(format_, bright));
  }

  void Fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, const Colour& c) {
    const std::uint32_t right = std::min(width_, x + w);
    const std::uint32_t bottom = std::min(height_, y + h);
    for (std::uint32_t row = y; row < bottom; ++row) {
      std::byte* line = pixels_.data() + row * pitch_;
      for (std::uint32_t column = x; column < right; ++column)
        std::memcpy(line + column * bpp_, c.bytes.data(), bpp_);
    }
  }

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  DXGI_FORMAT format_;
  std::size_t bpp_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::span<std::byte> pixels_;
  std::size_t pitch_;
};

void draw_number(Canvas& canvas, std::uint64_t number, std::uint32_t scale) {
  std::array<std::uint8_t, 20> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<std::uint8_t>(number % 10);
    number /= 10;
  } while (number != 0);
  const std::uint32_t cell = 4 * scale;
  canvas.Fill(0, 0, static_cast<std::uint32_t>(count) * cell + scale, 7 * scale, false);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& glyph = kDigits[digits[count - 1 - i]];
    const std::uint32_t left = scale + static_cast<std::uint32_t>(i) * cell;
    for (std::uint32_t row = 0; row < 5; ++row) {
      for (std::uint32_t column = 0; column < 3; ++column) {
        if ((glyph[row] >> (2 - column)) & 1) {
          canvas.Fill(left + column * scale, scale + row * scale, scale, scale, true);
        }
      }
    }
  }
}

// A window playing a video: blocks of grey that all change with every picture, so that each picture
// costs an encoder real bits and a lower bit rate gives a measurably smaller stream.
void draw_video_window(Canvas& canvas, std::uint64_t number, DXGI_FORMAT format) {
  constexpr std::uint32_t kBlock = 8;
  const std::uint32_t left = canvas.width() / 2;
  const std::uint32_t top = canvas.height() / 2;
  for (std::uint32_t y = top; y < canvas.height(); y += kBlock) {
    for (std::uint32_t x = left; x < canvas.width(); x += kBlock) {
      // The finaliser of splitmix64 over the block and the picture number: cheap, and without pattern.
      std::uint64_t h = number * 0x9E3779B97F4A7C15ull + std::uint64_t{x} * 0xD1B54A32D192ED03ull + y;
      h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
      h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
      h ^= h >> 31;
      canvas.Fill(x, y, kBlock, kBlock, colour(format, static_cast<std::uint8_t>(h >> 56)));
    }
  }
}

}  // namespace

std::optional<std::chrono::nanoseconds> ScreenPeriod(double output_hz) {
  if (g_paused.load(std::memory_order_acquire)) return std::nullopt;
  const double rate = g_rate.load(std::memory_order_acquire);
  const double hz = rate > 0 ? rate : output_hz;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / std::max(hz, 0.001)));
}

bool CaptureSupported() {
  return g_supported.load(std::memory_order_acquire);
}

void CountProducedFrame() {
  g_produced.fetch_add(1, std::memory_order_acq_rel);
}

std::size_t PictureBytesPerPixel(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 8 : 4;
}

void PaintPicture(std::uint64_t number, DXGI_FORMAT format, std::uint32_t width, std::uint32_t height,
                  std::span<std::byte> pixels, std::size_t pitch) {
  Canvas canvas(format, width, height, pixels, pitch);
  canvas.Fill(0, 0, width, height, false);
  // The bar steps a few pixels per picture and wraps, so neighbouring pictures differ in many pixels.
  const std::uint32_t bar_width = std::max<std::uint32_t>(1, width / 32);
  const std::uint32_t step = std::max<std::uint32_t>(1, width / 64);
  const auto bar_left = static_cast<std::uint32_t>((number * step) % width);
  canvas.Fill(bar_left, 0, bar_width, height, true);
  draw_video_window(canvas, number, format);
  draw_number(canvas, number, std::max<std::uint32_t>(1, height / 64));
}

}  // namespace winsim::detail

namespace winsim {

void PauseScreen() {
  detail::g_paused.store(true, std::memory_order_release);
}

void ResumeScreen() {
  detail::g_paused.store(false, std::memory_order_release);
}

void SetScreenRate(double hz) {
  detail::g_rate.store(hz > 0 ? hz : 0, std::memory_order_release);
}

void ResetScreen() {
  ResumeScreen();
  SetScreenRate(0);
  SetCaptureSupported(true);
}

void FailNextFrameAcquisitions(unsigned count, HRESULT code) {
  for (unsigned i = 0; i < count; ++i)
    FailCall("IDirect3D11CaptureFramePool::TryGetNextFrame", static_cast<std::uint32_t>(code));
}

void SetCaptureSupported(bool supported) {
  detail::g_supported.store(supported, std::memory_order_release);
}

std::vector<std::uint8_t> ScreenPicture(std::uint64_t number, DXGI_FORMAT format, UINT width, UINT height) {
  const std::size_t pitch = std::size_t{width} * detail::PictureBytesPerPixel(format);
  std::vector<std::uint8_t> picture(pitch * height);
  detail::PaintPicture(number, format, width, height, std::as_writable_bytes(std::span(picture)), pitch);
  return picture;
}

std::uint64_t CapturedFramesProduced() {
  return detail::g_produced.load(std::memory_order_acquire);
}

std::ostream& operator<<(std::ostream& out, const CaptureLiveObjects& live) {
  return out << "{ items: " << live.items << ", pools: " << live.pools << ", sessions: " << live.sessions
             << ", frames: " << live.frames << " }";
}

}  // namespace winsim
