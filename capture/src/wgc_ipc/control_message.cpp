#include "wgc_ipc/control_message.h"

#include <optional>
#include <type_traits>

#include "common/overloaded.h"
#include "wgc_ipc/wire_format.h"

namespace quorv::wgc_ipc {
namespace {

using encode::EncoderControl;

void write_fields(WireWriter&, const encode::RequestKeyframe&) {}
void write_fields(WireWriter&, const encode::RefreshLongTermReference&) {}
void write_fields(WireWriter& out, const encode::InvalidateReferences& message) {
  out.u64(message.first_frame);
  out.u64(message.last_frame);
  out.tag(message.last_good_frame ? 1 : 0);
  if (message.last_good_frame) out.u64(*message.last_good_frame);
}
void write_fields(WireWriter& out, const encode::SetFrameInterval& message) {
  out.small_byte(message.interval);
}
void write_fields(WireWriter& out, const encode::SetRateControl& message) {
  out.tag(static_cast<std::uint8_t>(message.rate_control.index()));
  std::visit(Overloaded{[&](const encode::BitrateControl& rate) { out.u32(rate.bits_per_second); },
                        [&](const encode::ConstantQpControl& rate) { out.small_byte(rate.qp); }},
             message.rate_control);
}

std::optional<EncoderControl> read_message(WireReader& in) {
  auto tag = in.tag();
  if (!tag) return std::nullopt;
  switch (*tag) {
    case 0:
      return encode::RequestKeyframe{};
    case 1: {
      auto first = in.u64();
      auto last = first ? in.u64() : std::nullopt;
      auto present = last ? in.tag() : std::nullopt;
      if (!present || *present > 1) return std::nullopt;
      encode::InvalidateReferences message{*first, *last, std::nullopt};
      if (*present == 1) {
        message.last_good_frame = in.u64();
        if (!message.last_good_frame) return std::nullopt;
      }
      return message;
    }
    case 2:
      return encode::RefreshLongTermReference{};
    case 3: {
      auto interval = in.small_byte();
      if (!interval) return std::nullopt;
      return encode::SetFrameInterval{*interval};
    }
    case 4: {
      auto mode = in.tag();
      if (mode == 0) {
        auto bits = in.u32();
        if (!bits) return std::nullopt;
        return encode::SetRateControl{encode::BitrateControl{*bits}};
      }
      if (mode == 1) {
        auto qp = in.small_byte();
        if (!qp) return std::nullopt;
        return encode::SetRateControl{encode::ConstantQpControl{*qp}};
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<std::uint8_t> encode_control_message(const EncoderControl& control) {
  std::vector<std::uint8_t> payload;
  WireWriter out(payload);
  out.tag(static_cast<std::uint8_t>(control.index()));
  std::visit([&](const auto& message) { write_fields(out, message); }, control);
  return payload;
}

std::expected<EncoderControl, Error> decode_control_message(std::span<const std::uint8_t> payload) {
  WireReader in(payload);
  auto message = read_message(in);
  if (!message || !in.at_end()) return std::unexpected(Error(kControlDecodeError));
  return *message;
}

}  // namespace quorv::wgc_ipc
