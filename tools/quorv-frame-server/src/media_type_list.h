#pragma once

#include <platform/mf.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "frame_server_options.h"

namespace quorv::frame_server {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the frame server reads of one media type a stream offers.
struct MediaTypeDescription {
  DWORD index = 0;
  std::string subtype;  // NV12, a FOURCC, or the GUID
  std::optional<Size> frame_size;
  std::optional<Size> aperture;  // the minimum display aperture's area
  std::optional<std::uint32_t> rate_numerator;
  std::uint32_t rate_denominator = 1;
  std::optional<std::uint32_t> sample_size;
};

// Every media type of the handler, in its order.
std::expected<std::vector<MediaTypeDescription>, Error> describe_media_types(IMFMediaTypeHandler* handler);

// "type 1: NV12 frame 640x368 aperture 640x360 rate 30/1 sample 353280"; "-" for what the type lacks.
std::string media_type_line(const MediaTypeDescription& type);

// The index of the type chosen by index, or by visible size (the aperture, else the frame size) and an
// equal frame rate (30/1 matches 60/2).
std::expected<DWORD, Error> choose_media_type(const std::vector<MediaTypeDescription>& types,
                                              const FormatChoice& choice);

}  // namespace quorv::frame_server
