#pragma once

#include <memory>
#include <vector>

#include "platform/mf.h"

class ISVCEncoder;

namespace winsim {

// How the stand-in H.264 encoder asks OpenH264 to encode.
struct H264SessionSettings {
  int width = 0;
  int height = 0;
  float frame_rate = 30.0f;
  int profile = 66;  // profile_idc: 66, 77 or 100
  // Fixed QP when set; otherwise rate control towards `bitrate` bits per second.
  int fixed_qp = -1;
  int bitrate = 0;
  // Pictures from one IDR picture to the next; 0: only the first.
  unsigned intra_period = 0;
};

// One picture's access unit: Annex B bytes, with SPS and PPS in front of IDR pictures.
struct EncodedPicture {
  std::vector<BYTE> bytes;
  bool idr = false;
};

// One OpenH264 encoder, single-threaded (the stand-in shares the machine with the program under test),
// without frame skipping, so that every picture gives one access unit, and with its trace output off.
class OpenH264Session {
 public:
  // Null when OpenH264 refuses the settings.
  static std::unique_ptr<OpenH264Session> Create(const H264SessionSettings& settings);
  ~OpenH264Session();
  OpenH264Session(const OpenH264Session&) = delete;
  OpenH264Session& operator=(const OpenH264Session&) = delete;

  // SPS and PPS as Annex B bytes.
  std::vector<BYTE> ParameterSets();
  // Encodes one I420 picture; false when OpenH264 fails. `picture` is empty when OpenH264 skipped it.
  bool Encode(const BYTE* const planes[3], const int strides[3], bool force_idr, EncodedPicture* picture);
  void SetBitrate(int bitrate);
  void SetIntraPeriod(unsigned intra_period);

 private:
  OpenH264Session(ISVCEncoder* encoder, const H264SessionSettings& settings);

  ISVCEncoder* encoder_;
  H264SessionSettings settings_;
  long long next_timestamp_ms_ = 0;
};

}  // namespace winsim
