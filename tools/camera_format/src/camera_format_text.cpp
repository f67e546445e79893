/*
 * Parses camera formats written WIDTHxHEIGHT@NUM/DEN or WIDTHxHEIGHT@RATE, and comma-joined lists
 * of them, and writes one back. take_until consumes the text from the left, one separator at a
 * time, so each piece is checked only after the one before it has been split off. Any failure
 * reports the single item that failed.
 */
#include "camera_format_text.h"

#include <cstdint>
#include <optional>

#include "common/parse_number.h"

namespace quorv::tools {
namespace {

// The part of `text` before `separator`, and the rest after it moved into `text`; nullopt without one.
std::optional<std::string_view> take_until(std::string_view& text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view head = text.substr(0, at);
  text.remove_prefix(at + 1);
  return head;
}

// Returns nullopt for zero as well as for any text parse_unsigned refuses, so no format ever holds
// a zero size or rate.
std::optional<std::uint32_t> positive(std::string_view text) {
  const auto value = parse_unsigned<std::uint32_t>(text);
  if (!value || *value == 0) return std::nullopt;
  return *value;
}

}  // namespace

std::expected<vcam::CameraFormat, Error> parse_camera_format(std::string_view text) {
  const auto invalid = [text] {
    return std::unexpected(Error("invalid camera format '" + std::string(text) +
                                 "' (expected WIDTHxHEIGHT@RATE or WIDTHxHEIGHT@NUM/DEN, each above 0)"));
  };
  std::string_view rest = text;
  const auto width_text = take_until(rest, 'x');
  const auto height_text = take_until(rest, '@');
  // Both separators must appear in this order. "1280x720" has no '@' and is refused here. In
  // "1280x720x3@30" the extra 'x' ends up in the height text "720x3", which positive refuses.
  if (!width_text || !height_text) return invalid();
  // The denominator is optional: without a slash the whole rest is the numerator.
  const auto numerator_text = take_until(rest, '/');
  const auto width = positive(*width_text);
  const auto height = positive(*height_text);
  const auto numerator = positive(numerator_text ? *numerator_text : rest);
  // After a slash, the rest is the denominator, so "30/1/2" gives "1/2", which is refused. Without
  // a slash the rate is RATE/1.
  const auto denominator = numerator_text ? positive(rest) : std::optional<std::uint32_t>(1);
  if (!width || !height || !numerator || !denominator) return invalid();
  return vcam::CameraFormat{*width, *height, *numerator, *denominator};
}

std::expected<std::vector<vcam::CameraFormat>, Error> parse_camera_format_list(std::string_view text) {
  std::vector<vcam::CameraFormat> formats;
  std::string_view rest = text;
  while (true) {
    // The last item has no comma after it and is the rest. "a,,b" and a trailing comma hand an
    // empty item to the parser, which refuses it.
    const auto item = take_until(rest, ',');
    auto format = parse_camera_format(item ? *item : rest);
    // The first bad item ends the parse, and items after it are never read.
    if (!format) return std::unexpected(std::move(format.error()));
    formats.push_back(*format);
    if (!item) return formats;
  }
}

std::string camera_format_text(const vcam::CameraFormat& format) {
  return std::to_string(format.width) + "x" + std::to_string(format.height) + "@" +
         std::to_string(format.frame_rate_num) + "/" + std::to_string(format.frame_rate_den);
}

}  // namespace quorv::tools
