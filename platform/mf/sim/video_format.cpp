#include "video_format.h"

#include <vector>

#include "platform/com_object.h"
#include "stand_in_attributes.h"

namespace winsim {
namespace {

// S_OK with `present` telling whether the type carries the key; another failure is the read's own.
HRESULT Optional(HRESULT read, bool* present) {
  *present = SUCCEEDED(read);
  return read == MF_E_ATTRIBUTENOTFOUND ? S_OK : read;
}

}  // namespace

HRESULT ReadVideoFormat(IMFMediaType* type, VideoFormat* format) {
  if (type == nullptr) return E_POINTER;
  VideoFormat read;
  GUID major{};
  if (type->GetGUID(MF_MT_MAJOR_TYPE, &major) == MF_E_ATTRIBUTENOTFOUND || major != MFMediaType_Video) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (const HRESULT hr = type->GetGUID(MF_MT_SUBTYPE, &read.subtype); FAILED(hr)) {
    return hr == MF_E_ATTRIBUTENOTFOUND ? MF_E_INVALIDMEDIATYPE : hr;
  }
  if (const HRESULT hr = MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &read.width, &read.height); FAILED(hr)) {
    return hr == MF_E_ATTRIBUTENOTFOUND ? MF_E_INVALIDMEDIATYPE : hr;
  }
  if (read.width == 0 || read.height == 0) return MF_E_INVALIDMEDIATYPE;
  bool present = false;
  if (const HRESULT hr =
          Optional(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &read.rate_numerator, &read.rate_denominator),
                   &present);
      FAILED(hr)) {
    return hr;
  }
  if (const HRESULT hr = Optional(type->GetUINT32(MF_MT_INTERLACE_MODE, &read.interlace), &present);
      FAILED(hr))
    return hr;
  UINT32 value = 0;
  if (const HRESULT hr = Optional(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &value), &present); FAILED(hr))
    return hr;
  if (present) read.default_stride = static_cast<INT32>(value);
  if (const HRESULT hr = Optional(type->GetUINT32(MF_MT_AVG_BITRATE, &read.average_bitrate), &present);
      FAILED(hr)) {
    return hr;
  }
  if (const HRESULT hr = Optional(type->GetUINT32(MF_MT_MPEG2_PROFILE, &value), &present); FAILED(hr))
    return hr;
  if (present) read.profile = value;
  *format = read;
  return S_OK;
}

HRESULT MakeVideoType(const VideoFormat& format, const std::vector<BYTE>& sequence_header,
                      IMFMediaType** type) {
  // Made here rather than through MFCreateMediaType, so that scripts of that call do not reach into the
  // transforms.
  auto made = quorv::com::Make<StandInMediaType>();
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  if (SUCCEEDED(hr)) hr = made->SetGUID(MF_MT_SUBTYPE, format.subtype);
  if (SUCCEEDED(hr) && format.width != 0)
    hr = MFSetAttributeSize(made.Get(), MF_MT_FRAME_SIZE, format.width, format.height);
  if (SUCCEEDED(hr) && format.has_frame_rate()) {
    hr = MFSetAttributeRatio(made.Get(), MF_MT_FRAME_RATE, format.rate_numerator, format.rate_denominator);
  }
  if (SUCCEEDED(hr) && format.interlace != MFVideoInterlace_Unknown) {
    hr = made->SetUINT32(MF_MT_INTERLACE_MODE, format.interlace);
  }
  if (SUCCEEDED(hr) && format.default_stride) {
    hr = made->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(*format.default_stride));
  }
  if (SUCCEEDED(hr) && format.average_bitrate != 0)
    hr = made->SetUINT32(MF_MT_AVG_BITRATE, format.average_bitrate);
  if (SUCCEEDED(hr) && format.profile) hr = made->SetUINT32(MF_MT_MPEG2_PROFILE, *format.profile);
  if (SUCCEEDED(hr) && !sequence_header.empty()) {
    hr = made->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, sequence_header.data(),
                       static_cast<UINT32>(sequence_header.size()));
  }
  if (FAILED(hr)) return hr;
  *type = made.Detach();
  return S_OK;
}

}  // namespace winsim
