#include "control_script.h"

#include <vector>

#include "common/overloaded.h"
#include "common/parse_number.h"

namespace quorv::host {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The message names the whole control message: the number alone does not say where it stood.
template <class T>
std::expected<T, Error> number(std::string_view text, std::string_view context) {
  auto value = parse_unsigned<T>(text);
  if (!value) {
    return std::unexpected(Error("invalid number '" + std::string(text) + "' in control message '" +
                                 std::string(context) + "'"));
  }
  return *value;
}

}  // namespace

std::expected<encode::EncoderControl, Error> parse_control(std::string_view text) {
  const auto parts = split(text, ':');
  const std::string_view kind = parts.front();
  const auto wrong = [&] {
    return std::unexpected(Error("unknown control message '" + std::string(text) +
                                 "' (expected keyframe, invalidate:FIRST:LAST[:GOOD], ltr, interval:N, "
                                 "bitrate:BPS or qp:N)"));
  };
  if (kind == "keyframe" && parts.size() == 1) return encode::RequestKeyframe{};
  if (kind == "ltr" && parts.size() == 1) return encode::RefreshLongTermReference{};
  if (kind == "invalidate" && (parts.size() == 3 || parts.size() == 4)) {
    auto first = number<std::uint64_t>(parts[1], text);
    auto last = number<std::uint64_t>(parts[2], text);
    if (!first) return std::unexpected(first.error());
    if (!last) return std::unexpected(last.error());
    encode::InvalidateReferences message{*first, *last, std::nullopt};
    if (parts.size() == 4) {
      auto good = number<std::uint64_t>(parts[3], text);
      if (!good) return std::unexpected(good.error());
      message.last_good_frame = *good;
    }
    return message;
  }
  if (parts.size() != 2) return wrong();
  if (kind == "interval") {
    auto interval = number<std::uint8_t>(parts[1], text);
    if (!interval) return std::unexpected(interval.error());
    return encode::SetFrameInterval{*interval};
  }
  if (kind == "bitrate") {
    auto bits = number<std::uint32_t>(parts[1], text);
    if (!bits) return std::unexpected(bits.error());
    return encode::SetRateControl{encode::BitrateControl{*bits}};
  }
  if (kind == "qp") {
    auto qp = number<std::uint8_t>(parts[1], text);
    if (!qp) return std::unexpected(qp.error());
    return encode::SetRateControl{encode::ConstantQpControl{*qp}};
  }
  return wrong();
}

std::string describe_control(const encode::EncoderControl& control) {
  return std::visit(
      Overloaded{
          [](const encode::RequestKeyframe&) -> std::string { return "keyframe"; },
          [](const encode::RefreshLongTermReference&) -> std::string { return "ltr"; },
          [](const encode::InvalidateReferences& m) {
            std::string text =
                "invalidate:" + std::to_string(m.first_frame) + ":" + std::to_string(m.last_frame);
            if (m.last_good_frame) text += ":" + std::to_string(*m.last_good_frame);
            return text;
          },
          [](const encode::SetFrameInterval& m) { return "interval:" + std::to_string(m.interval); },
          [](const encode::SetRateControl& m) {
            return std::visit(Overloaded{[](const encode::BitrateControl& rate) {
                                           return "bitrate:" + std::to_string(rate.bits_per_second);
                                         },
                                         [](const encode::ConstantQpControl& rate) {
                                           return "qp:" + std::to_string(rate.qp);
                                         }},
                              m.rate_control);
          },
      },
      control);
}

}  // namespace quorv::host
