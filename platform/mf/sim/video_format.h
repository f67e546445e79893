#pragma once

#include <optional>
#include <vector>

#include "platform/com.h"
#include "platform/mf.h"

namespace winsim {

// What the stand-in's transforms read from a video media type and write into the types they hand out.
// Values a type does not carry stay at their defaults.
struct VideoFormat {
  GUID subtype{};
  UINT32 width = 0;
  UINT32 height = 0;
  UINT32 rate_numerator = 0;
  UINT32 rate_denominator = 0;
  UINT32 interlace = MFVideoInterlace_Unknown;
  std::optional<INT32> default_stride;
  UINT32 average_bitrate = 0;
  std::optional<UINT32> profile;

  bool has_frame_rate() const { return rate_numerator != 0 && rate_denominator != 0; }
  bool same_picture(const VideoFormat& other) const { return width == other.width && height == other.height; }
  // A type without a frame rate goes with any rate.
  bool same_rate(const VideoFormat& other) const {
    return !has_frame_rate() || !other.has_frame_rate() ||
           (rate_numerator == other.rate_numerator && rate_denominator == other.rate_denominator);
  }
};

// MF_E_INVALIDMEDIATYPE for a type that is not video or lacks a subtype or a frame size; a failing read
// of the type fails with its code.
HRESULT ReadVideoFormat(IMFMediaType* type, VideoFormat* format);

// A new media type with every value `format` carries; `sequence_header`, when not empty, becomes
// MF_MT_MPEG_SEQUENCE_HEADER.
HRESULT MakeVideoType(const VideoFormat& format, const std::vector<BYTE>& sequence_header,
                      IMFMediaType** type);

}  // namespace winsim
