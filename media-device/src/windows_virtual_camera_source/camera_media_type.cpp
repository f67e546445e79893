#include "windows_virtual_camera_source/camera_media_type.h"

#include <algorithm>
#include <functional>

#include "common/system_error.h"

namespace quorv::vcam {

std::uint32_t align16(std::uint32_t value) {
  // Sizes near the top of the range stay as they are rather than wrapping to 0.
  return value > 0xFFFFFFF0u ? value : (value + 15u) & ~15u;
}

std::expected<Microsoft::WRL::ComPtr<IMFMediaType>, Error> make_camera_media_type(
    const CameraFormat& format) {
  const UINT32 coded_width = align16(format.width);
  const UINT32 coded_height = align16(format.height);
  MFVideoArea aperture{};
  aperture.Area.cx = static_cast<LONG>(format.width);
  aperture.Area.cy = static_cast<LONG>(format.height);
  const UINT64 sample_size = UINT64{coded_width} * coded_height * 3 / 2;

  Microsoft::WRL::ComPtr<IMFMediaType> type;
  if (auto created = check_hr(MFCreateMediaType(type.GetAddressOf()), "MFCreateMediaType"); !created)
    return std::unexpected(std::move(created.error()));
  // In the table's order, each only when the one before succeeded.
  const std::function<HRESULT()> steps[] = {
      [&] { return type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video); },
      [&] { return type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12); },
      [&] { return MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, coded_width, coded_height); },
      [&] {
        return type->SetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<const UINT8*>(&aperture),
                             sizeof(aperture));
      },
      [&] {
        return MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, std::max<UINT32>(format.frame_rate_num, 1),
                                   std::max<UINT32>(format.frame_rate_den, 1));
      },
      [&] { return MFSetAttributeRatio(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1); },
      [&] { return type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive); },
      [&] { return type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, 1); },
      [&] { return type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1); },
      // Beyond 32 bits only for sizes no decoder produces; the attribute then says the most it can.
      [&] {
        return type->SetUINT32(MF_MT_SAMPLE_SIZE,
                               static_cast<UINT32>(std::min<UINT64>(sample_size, 0xFFFFFFFFu)));
      },
  };
  for (const auto& step : steps) {
    if (auto set = check_hr(step(), "IMFMediaType::Set"); !set)
      return std::unexpected(std::move(set.error()));
  }
  return type;
}

std::expected<CameraFormat, HRESULT> read_camera_format(IMFMediaType* media_type) {
  CameraFormat format;
  if (const HRESULT hr = MFGetAttributeSize(media_type, MF_MT_FRAME_SIZE, &format.width, &format.height);
      FAILED(hr))
    return std::unexpected(hr);

  MFVideoArea aperture{};
  UINT32 aperture_size = 0;
  if (SUCCEEDED(media_type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&aperture),
                                    sizeof(aperture), &aperture_size)) &&
      aperture_size == sizeof(aperture) && aperture.Area.cx > 0 && aperture.Area.cy > 0) {
    format.width = static_cast<std::uint32_t>(aperture.Area.cx);
    format.height = static_cast<std::uint32_t>(aperture.Area.cy);
  }

  if (const HRESULT hr =
          MFGetAttributeRatio(media_type, MF_MT_FRAME_RATE, &format.frame_rate_num, &format.frame_rate_den);
      FAILED(hr))
    return std::unexpected(hr);
  format.frame_rate_num = std::max<std::uint32_t>(format.frame_rate_num, 1);
  format.frame_rate_den = std::max<std::uint32_t>(format.frame_rate_den, 1);
  return format;
}

}  // namespace quorv::vcam
