#pragma once

#include "platform/mf.h"

namespace winsim {

// The codec properties of the stand-in H.264 encoder, as ICodecAPI sets them, with the defaults of a new
// encoder.
struct EncoderProperties {
  UINT32 rate_control = eAVEncCommonRateControlMode_CBR;
  // 0: the output type's MF_MT_AVG_BITRATE.
  UINT32 mean_bitrate = 0;
  // Only read in quality mode; 0 until set.
  UINT64 qp = 0;
  bool qp_set = false;
  UINT32 gop_size = 0;
  UINT32 b_pictures = 0;
  bool real_time = false;
  bool low_latency = false;
};

// What a successful SetValue asks of an encoder that is already encoding.
enum class PropertyEffect {
  kNone,
  kBitrate,        // the new mean bit rate, from the next picture on
  kIntraPeriod,    // the new GOP size, from the next picture on
  kRestart,        // a new encoding session (rate control or QP), starting with an IDR picture
  kForceKeyFrame,  // the next picture is an IDR picture
};

bool IsEncoderProperty(const GUID& api);

// E_NOTIMPL for a property the encoder does not have, E_INVALIDARG for a value of another VARIANT type
// than the property's or out of its range; the properties stay as they were then.
HRESULT SetEncoderProperty(const GUID& api, const VARIANT& value, EncoderProperties* properties,
                           PropertyEffect* effect);
HRESULT GetEncoderProperty(const GUID& api, const EncoderProperties& properties, VARIANT* value);

}  // namespace winsim
