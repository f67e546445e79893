#pragma once

#include <expected>
#include <span>
#include <string>

#include "common/error.h"
#include "wgc_ipc/codec.h"

namespace quorv::host {

// What the helper streams, as its command line asks for it.
struct StreamFormat {
  wgc_ipc::Codec codec = wgc_ipc::Codec::H265;  // the helper's default
  bool hdr = false;
  friend bool operator==(const StreamFormat&, const StreamFormat&) = default;
};

// Reads --codec and --hdr from the (name, value) pairs handed to the helper, with the helper's own rules:
// the last pair of a name wins, a missing one keeps the helper's default. A value the helper refuses is an
// error here too.
std::expected<StreamFormat, Error> stream_format_of(std::span<const std::string> helper_options);

// "H.265, SDR" and the like, for the summary.
std::string describe(const StreamFormat& format);

}  // namespace quorv::host
