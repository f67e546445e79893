#include "openh264_session.h"

#include <wels/codec_api.h>

namespace winsim {
namespace {

void AppendLayers(const SFrameBSInfo& info, std::vector<BYTE>* bytes) {
  for (int layer = 0; layer < info.iLayerNum; ++layer) {
    const SLayerBSInfo& bs = info.sLayerInfo[layer];
    int size = 0;
    for (int nal = 0; nal < bs.iNalCount; ++nal) size += bs.pNalLengthInByte[nal];
    bytes->insert(bytes->end(), bs.pBsBuf, bs.pBsBuf + size);
  }
}

}  // namespace

std::unique_ptr<OpenH264Session> OpenH264Session::Create(const H264SessionSettings& settings) {
  ISVCEncoder* encoder = nullptr;
  if (WelsCreateSVCEncoder(&encoder) != 0 || encoder == nullptr) return nullptr;
  std::unique_ptr<OpenH264Session> session(new OpenH264Session(encoder, settings));
  int quiet = WELS_LOG_QUIET;
  encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);

  SEncParamExt params{};
  encoder->GetDefaultParams(&params);
  params.iUsageType = CAMERA_VIDEO_REAL_TIME;
  params.iPicWidth = settings.width;
  params.iPicHeight = settings.height;
  params.fMaxFrameRate = settings.frame_rate;
  params.iTargetBitrate = settings.bitrate > 0 ? settings.bitrate : 1'000'000;
  params.iMaxBitrate = UNSPECIFIED_BIT_RATE;
  params.iRCMode = settings.fixed_qp >= 0 ? RC_OFF_MODE : RC_BITRATE_MODE;
  params.bEnableFrameSkip = false;
  params.uiIntraPeriod = settings.intra_period;
  params.eSpsPpsIdStrategy = CONSTANT_ID;
  params.iMultipleThreadIdc = 1;
  // CABAC needs Main or High; Baseline stays with CAVLC.
  params.iEntropyCodingModeFlag = settings.profile == PRO_BASELINE ? 0 : 1;
  if (settings.fixed_qp >= 0) {
    params.iMinQp = settings.fixed_qp;
    params.iMaxQp = settings.fixed_qp;
  }
  params.iSpatialLayerNum = 1;
  params.iTemporalLayerNum = 1;
  SSpatialLayerConfig& layer = params.sSpatialLayers[0];
  layer.iVideoWidth = settings.width;
  layer.iVideoHeight = settings.height;
  layer.fFrameRate = settings.frame_rate;
  layer.iSpatialBitrate = params.iTargetBitrate;
  layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
  layer.uiProfileIdc = static_cast<EProfileIdc>(settings.profile);
  layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  if (settings.fixed_qp >= 0) layer.iDLayerQp = settings.fixed_qp;
  if (encoder->InitializeExt(&params) != 0) return nullptr;
  int format = videoFormatI420;
  encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  return session;
}

OpenH264Session::OpenH264Session(ISVCEncoder* encoder, const H264SessionSettings& settings)
    : encoder_(encoder), settings_(settings) {}

OpenH264Session::~OpenH264Session() {
  encoder_->Uninitialize();
  WelsDestroySVCEncoder(encoder_);
}

std::vector<BYTE> OpenH264Session::ParameterSets() {
  SFrameBSInfo info{};
  std::vector<BYTE> bytes;
  if (encoder_->EncodeParameterSets(&info) == 0) AppendLayers(info, &bytes);
  return bytes;
}

bool OpenH264Session::Encode(const BYTE* const planes[3], const int strides[3], bool force_idr,
                             EncodedPicture* picture) {
  if (force_idr) encoder_->ForceIntraFrame(true);
  SSourcePicture source{};
  source.iColorFormat = videoFormatI420;
  source.iPicWidth = settings_.width;
  source.iPicHeight = settings_.height;
  for (int plane = 0; plane < 3; ++plane) {
    source.pData[plane] = const_cast<BYTE*>(planes[plane]);
    source.iStride[plane] = strides[plane];
  }
  // OpenH264's rate control paces by these times.
  source.uiTimeStamp = next_timestamp_ms_;
  next_timestamp_ms_ += static_cast<long long>(1000.0f / settings_.frame_rate);
  SFrameBSInfo info{};
  if (encoder_->EncodeFrame(&source, &info) != cmResultSuccess) return false;
  picture->bytes.clear();
  picture->idr = info.eFrameType == videoFrameTypeIDR;
  if (info.eFrameType != videoFrameTypeSkip) AppendLayers(info, &picture->bytes);
  return true;
}

void OpenH264Session::SetBitrate(int bitrate) {
  SBitrateInfo info{};
  info.iLayer = SPATIAL_LAYER_ALL;
  info.iBitrate = bitrate;
  encoder_->SetOption(ENCODER_OPTION_BITRATE, &info);
}

void OpenH264Session::SetIntraPeriod(unsigned intra_period) {
  int period = static_cast<int>(intra_period);
  encoder_->SetOption(ENCODER_OPTION_IDR_INTERVAL, &period);
}

}  // namespace winsim
