#include "encoder_properties.h"

namespace winsim {
namespace {

// The H.264 encoder's rate control modes: CBR, the two VBR modes and quality (fixed QP).
constexpr UINT32 kLastRateControlMode = eAVEncCommonRateControlMode_Quality;
constexpr UINT64 kMaxQp = 51;

VARIANT Ui4(UINT32 value) {
  VARIANT variant{};
  variant.vt = VT_UI4;
  variant.ulVal = value;
  return variant;
}

}  // namespace

bool IsEncoderProperty(const GUID& api) {
  for (const GUID* known :
       {&CODECAPI_AVEncCommonRateControlMode, &CODECAPI_AVEncCommonMeanBitRate, &CODECAPI_AVEncVideoEncodeQP,
        &CODECAPI_AVEncMPVGOPSize, &CODECAPI_AVEncMPVDefaultBPictureCount, &CODECAPI_AVEncCommonRealTime,
        &CODECAPI_AVLowLatencyMode, &CODECAPI_AVEncVideoForceKeyFrame}) {
    if (api == *known) return true;
  }
  return false;
}

HRESULT SetEncoderProperty(const GUID& api, const VARIANT& value, EncoderProperties* properties,
                           PropertyEffect* effect) {
  if (!IsEncoderProperty(api)) return E_NOTIMPL;
  *effect = PropertyEffect::kNone;
  if (api == CODECAPI_AVEncVideoEncodeQP) {
    if (value.vt != VT_UI8 || (value.ullVal & 0xFFFF) > kMaxQp) return E_INVALIDARG;
    properties->qp = value.ullVal;
    properties->qp_set = true;
    *effect = PropertyEffect::kRestart;
    return S_OK;
  }
  if (api == CODECAPI_AVLowLatencyMode) {
    if (value.vt != VT_BOOL) return E_INVALIDARG;
    properties->low_latency = value.boolVal != VARIANT_FALSE;
    return S_OK;
  }
  if (api == CODECAPI_AVEncCommonRealTime) {
    if (value.vt != VT_BOOL) return E_INVALIDARG;
    properties->real_time = value.boolVal != VARIANT_FALSE;
    return S_OK;
  }
  // The rest are VT_UI4.
  if (value.vt != VT_UI4) return E_INVALIDARG;
  const UINT32 number = value.ulVal;
  if (api == CODECAPI_AVEncCommonRateControlMode) {
    if (number > kLastRateControlMode) return E_INVALIDARG;
    properties->rate_control = number;
    *effect = PropertyEffect::kRestart;
  } else if (api == CODECAPI_AVEncCommonMeanBitRate) {
    if (number == 0) return E_INVALIDARG;
    properties->mean_bitrate = number;
    *effect = PropertyEffect::kBitrate;
  } else if (api == CODECAPI_AVEncMPVGOPSize) {
    properties->gop_size = number;
    *effect = PropertyEffect::kIntraPeriod;
  } else if (api == CODECAPI_AVEncMPVDefaultBPictureCount) {
    properties->b_pictures = number;
  } else if (number != 0) {
    *effect = PropertyEffect::kForceKeyFrame;
  }
  return S_OK;
}

HRESULT GetEncoderProperty(const GUID& api, const EncoderProperties& properties, VARIANT* value) {
  if (!IsEncoderProperty(api)) return E_NOTIMPL;
  if (api == CODECAPI_AVEncVideoEncodeQP) {
    *value = VARIANT{};
    value->vt = VT_UI8;
    value->ullVal = properties.qp;
  } else if (api == CODECAPI_AVLowLatencyMode) {
    *value = VARIANT{};
    value->vt = VT_BOOL;
    value->boolVal = properties.low_latency ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (api == CODECAPI_AVEncCommonRateControlMode) {
    *value = Ui4(properties.rate_control);
  } else if (api == CODECAPI_AVEncCommonMeanBitRate) {
    *value = Ui4(properties.mean_bitrate);
  } else if (api == CODECAPI_AVEncMPVGOPSize) {
    *value = Ui4(properties.gop_size);
  } else if (api == CODECAPI_AVEncMPVDefaultBPictureCount) {
    *value = Ui4(properties.b_pictures);
  } else if (api == CODECAPI_AVEncCommonRealTime) {
    *value = VARIANT{};
    value->vt = VT_BOOL;
    value->boolVal = properties.real_time ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    // A forced key frame is an action, not a setting: it reads as not pending.
    *value = Ui4(0);
  }
  return S_OK;
}

}  // namespace winsim
