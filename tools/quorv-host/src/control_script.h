#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/error.h"
#include "contract/encoder_control.h"

namespace quorv::host {

// A control message written as text on the host's command line:
//   keyframe | invalidate:FIRST:LAST[:GOOD] | ltr | interval:N | bitrate:BPS | qp:N
std::expected<encode::EncoderControl, Error> parse_control(std::string_view text);
std::string describe_control(const encode::EncoderControl& control);

}  // namespace quorv::host
