#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/mf.h"

namespace winsim {

// What the stand-in's hardware encoders ask of the codec library behind them.
struct EngineSettings {
  UINT32 width = 0;
  UINT32 height = 0;
  UINT32 rate_numerator = 30;
  UINT32 rate_denominator = 1;
  // P010 pictures in, a 10-bit stream out; NV12 and 8 bits otherwise.
  bool ten_bit = false;
  UINT32 bitrate = 0;
  // Constant QP when set (H.264's scale, 0-51); rate control towards `bitrate` otherwise.
  std::optional<UINT32> qp;
  // Pictures from one key picture to the next; 0: only when asked.
  UINT32 gop = 0;
  // MF_MT_MPEG2_PROFILE, when the type carried it.
  std::optional<UINT32> profile;
};

// One picture's access unit (Annex B for H.264 and HEVC, a temporal unit of OBUs for AV1).
struct EnginePicture {
  std::vector<BYTE> bytes;
  bool keyframe = false;
};

// One encoding session, used by one thread at a time. Every picture in gives one access unit out: the
// libraries run without lookahead, reordering or frame skipping.
class VideoEngine {
 public:
  virtual ~VideoEngine() = default;
  // The parameter sets (H.264, HEVC) or the sequence header OBU (AV1).
  virtual std::vector<BYTE> SequenceHeader() = 0;
  // `picture` holds an NV12 (or, for ten_bit, P010) picture with rows packed. False when the library fails.
  virtual bool Encode(const std::vector<BYTE>& picture, bool keyframe, EnginePicture* out) = 0;
  // A new rate from the next picture on, as far as the library can change it while running.
  virtual void SetRate(UINT32 bitrate, std::optional<UINT32> qp) = 0;
};

// Null when the library refuses the settings.
std::unique_ptr<VideoEngine> CreateH264Engine(const EngineSettings& settings);
std::unique_ptr<VideoEngine> CreateAv1Engine(const EngineSettings& settings);
// In a library of its own (the codec library's licence keeps it out of anything but the stand-in).
std::unique_ptr<VideoEngine> CreateHevcEngine(const EngineSettings& settings);

// Planes of packed 4:2:0 pictures, as the libraries take them.
struct PlanarPicture {
  std::vector<BYTE> y, u, v;
};
// NV12 to I420 planes.
void SplitNv12(const std::vector<BYTE>& nv12, UINT32 width, UINT32 height, PlanarPicture* planes);
// P010 (10 bits in the high bits of 16) to 16-bit I420 planes holding the 10-bit values.
void SplitP010(const std::vector<BYTE>& p010, UINT32 width, UINT32 height, PlanarPicture* planes);

}  // namespace winsim
