#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/mf.h"

class ISVCDecoder;

namespace winsim {

// One decoded picture as the stand-in's H.264 decoder hands it out: NV12 in the coded size, each side
// rounded up to whole 16-pixel macroblocks, with the stride the coded width; the rows and columns beyond
// the visible picture are black.
struct DecodedPicture {
  UINT32 width = 0;  // visible
  UINT32 height = 0;
  std::vector<BYTE> nv12;

  UINT32 coded_width() const { return CodedSize(width); }
  UINT32 coded_height() const { return CodedSize(height); }
  static UINT32 CodedSize(UINT32 visible) { return (visible + 15) / 16 * 16; }
};

// One OpenH264 decoder, with its trace output off, that returns each picture as soon as its access unit
// is in (no reordering delay).
class OpenH264Decoding {
 public:
  // Null when OpenH264 cannot be set up.
  static std::unique_ptr<OpenH264Decoding> Create();
  ~OpenH264Decoding();
  OpenH264Decoding(const OpenH264Decoding&) = delete;
  OpenH264Decoding& operator=(const OpenH264Decoding&) = delete;

  // Decodes one access unit (Annex B); the picture it completed, if any. Damaged data gives no picture,
  // as a decoder that conceals errors would skip it.
  std::optional<DecodedPicture> Decode(const BYTE* data, DWORD length);

 private:
  explicit OpenH264Decoding(ISVCDecoder* decoder) : decoder_(decoder) {}
  ISVCDecoder* decoder_;
};

}  // namespace winsim
