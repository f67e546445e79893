#include "stream_format.h"

namespace quorv::host {

std::expected<StreamFormat, Error> stream_format_of(std::span<const std::string> helper_options) {
  StreamFormat format;
  for (std::size_t i = 0; i + 1 < helper_options.size(); i += 2) {
    const std::string& name = helper_options[i];
    const std::string& value = helper_options[i + 1];
    if (name == "--codec") {
      auto codec = wgc_ipc::parse_codec(value);
      if (!codec) return std::unexpected(codec.error());
      format.codec = *codec;
    } else if (name == "--hdr") {
      auto hdr = wgc_ipc::parse_hdr(value);
      if (!hdr) return std::unexpected(hdr.error().context("invalid value for --hdr"));
      format.hdr = *hdr;
    }
  }
  return format;
}

std::string describe(const StreamFormat& format) {
  return std::string(wgc_ipc::codec_display_name(format.codec)) + (format.hdr ? ", HDR" : ", SDR");
}

}  // namespace quorv::host
