#include "backend/mft_media_types.h"

#include <algorithm>

#include "common/system_error.h"

namespace quorv::encode::mft {
namespace {

using Microsoft::WRL::ComPtr;

// Frame size, scan and rate: what every type of the pipeline says alike.
std::expected<void, Error> describe_frames(IMFMediaType* type, const EncoderConfig& config) {
  if (auto set = check_hr(MFSetAttributeSize(type, MF_MT_FRAME_SIZE, config.width, config.height),
                          "MFSetAttributeSize(MF_MT_FRAME_SIZE)");
      !set) {
    return set;
  }
  if (auto set = check_hr(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive),
                          "IMFMediaType::SetUINT32(MF_MT_INTERLACE_MODE)");
      !set) {
    return set;
  }
  return check_hr(set_frame_rate(type, config), "MFSetAttributeRatio(MF_MT_FRAME_RATE)");
}

MediaTypeResult new_video_type(const GUID& subtype) {
  ComPtr<IMFMediaType> type;
  if (auto created = check_hr(MFCreateMediaType(type.GetAddressOf()), "MFCreateMediaType"); !created) {
    return std::unexpected(created.error());
  }
  if (auto set = check_hr(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video),
                          "IMFMediaType::SetGUID(MF_MT_MAJOR_TYPE)");
      !set) {
    return std::unexpected(set.error());
  }
  if (auto set = check_hr(type->SetGUID(MF_MT_SUBTYPE, subtype), "IMFMediaType::SetGUID(MF_MT_SUBTYPE)");
      !set) {
    return std::unexpected(set.error());
  }
  return type;
}

MediaTypeResult video_frames_type(const GUID& subtype, const EncoderConfig& config) {
  auto type = new_video_type(subtype);
  if (!type) return type;
  if (auto described = describe_frames(type->Get(), config); !described) {
    return std::unexpected(described.error());
  }
  return type;
}

MediaTypeResult with_uint32(MediaTypeResult type, const GUID& key, UINT32 value, const char* call) {
  if (!type) return type;
  if (auto set = check_hr((*type)->SetUINT32(key, value), call); !set) return std::unexpected(set.error());
  return type;
}

bool is_nv12(IMFMediaType* type) {
  GUID subtype{};
  return SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_NV12;
}

// The first NV12 entry of the encoder's list; empty when the list has none, or no list at all.
MediaTypeResult offered_nv12_type(IMFTransform* encoder) {
  for (DWORD index = 0;; ++index) {
    ComPtr<IMFMediaType> offered;
    const HRESULT hr = encoder->GetInputAvailableType(0, index, offered.GetAddressOf());
    if (hr == MF_E_NO_MORE_TYPES || hr == E_NOTIMPL) return ComPtr<IMFMediaType>();
    if (auto listed = check_hr(hr, "IMFTransform::GetInputAvailableType"); !listed) {
      return std::unexpected(listed.error());
    }
    if (is_nv12(offered.Get())) return offered;
  }
}

}  // namespace

HRESULT set_frame_rate(IMFMediaType* type, const EncoderConfig& config) {
  return MFSetAttributeRatio(type, MF_MT_FRAME_RATE, std::max<UINT32>(config.frame_rate_num, 1),
                             std::max<UINT32>(config.frame_rate_den, 1));
}

MediaTypeResult converter_input_type(const EncoderConfig& config) {
  // A positive stride says the rows run top-down, as a captured texture's do; RGB types default to
  // bottom-up otherwise.
  return with_uint32(video_frames_type(MFVideoFormat_RGB32, config), MF_MT_DEFAULT_STRIDE, config.width * 4,
                     "IMFMediaType::SetUINT32(MF_MT_DEFAULT_STRIDE)");
}

MediaTypeResult converter_output_type(const EncoderConfig& config) {
  // NV12's own default stride, the width, is the one that fits the encoder's input buffers.
  return video_frames_type(MFVideoFormat_NV12, config);
}

MediaTypeResult encoder_output_type(const EncoderConfig& config) {
  auto type = with_uint32(video_frames_type(MFVideoFormat_H264, config), MF_MT_MPEG2_PROFILE,
                          eAVEncH264VProfile_High, "IMFMediaType::SetUINT32(MF_MT_MPEG2_PROFILE)");
  return with_uint32(std::move(type), MF_MT_AVG_BITRATE, config.bitrate,
                     "IMFMediaType::SetUINT32(MF_MT_AVG_BITRATE)");
}

MediaTypeResult encoder_input_type(IMFTransform* encoder, const EncoderConfig& config) {
  auto type = offered_nv12_type(encoder);
  if (!type) return type;
  if (!*type) type = new_video_type(MFVideoFormat_NV12);
  if (!type) return type;
  if (auto described = describe_frames(type->Get(), config); !described) {
    return std::unexpected(described.error());
  }
  return type;
}

}  // namespace quorv::encode::mft
