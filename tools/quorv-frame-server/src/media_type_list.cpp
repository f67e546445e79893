/*
 * Reads each media type a stream's type handler offers into a MediaTypeDescription, prints it as
 * one line and picks one by a FormatChoice. describe_media_types walks the handler's types in
 * index order and keeps only what each attribute lookup yields, leaving the rest empty;
 * media_type_line prints the empty parts as "-". choose_media_type either checks an index against
 * the list or finds the first type whose visible size and frame rate equal a camera format's.
 */
#include "media_type_list.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "camera_format_text.h"
#include "com_call.h"
#include "common/overloaded.h"

namespace quorv::frame_server {
namespace {

std::string guid_text(const GUID& guid) {
  char text[40];
  // Registry form of a GUID: 38 characters plus the terminator fit in 40.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// Video subtypes are a FOURCC in the first field of one base GUID: its four characters name it.
std::string subtype_name(const GUID& subtype) {
  // Copying NV12's GUID and replacing only Data1 builds the shared base with the subtype's first
  // field; if the result equals the subtype, the subtype is a FOURCC on that base.
  GUID base = MFVideoFormat_NV12;
  base.Data1 = subtype.Data1;
  if (!IsEqualGUID(base, subtype)) return guid_text(subtype);
  std::string name;
  // Data1 holds the first character in its lowest byte, so shifts of 0, 8, 16 and 24 read the four
  // characters in order; any byte outside printable ASCII 0x21..0x7E, spaces included, falls back
  // to the GUID text.
  for (int shift = 0; shift < 32; shift += 8) {
    const char c = static_cast<char>((subtype.Data1 >> shift) & 0xFF);
    if (c < 0x21 || c > 0x7E) return guid_text(subtype);
    name.push_back(c);
  }
  return name;
}

std::optional<Size> aperture_of(IMFMediaType* type) {
  MFVideoArea area{};
  UINT32 size = 0;
  // The blob must be exactly one MFVideoArea with a positive width and height; a missing
  // attribute, another size or an empty area leaves the aperture unset.
  if (FAILED(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&area), sizeof area,
                           &size)) ||
      size != sizeof area || area.Area.cx <= 0 || area.Area.cy <= 0) {
    return std::nullopt;
  }
  return Size{static_cast<std::uint32_t>(area.Area.cx), static_cast<std::uint32_t>(area.Area.cy)};
}

MediaTypeDescription describe(DWORD index, IMFMediaType* type) {
  MediaTypeDescription description;
  description.index = index;
  GUID subtype{};
  // A type without a subtype prints "-".
  description.subtype = SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ? subtype_name(subtype) : "-";
  UINT32 width = 0;
  UINT32 height = 0;
  if (SUCCEEDED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &width, &height)))
    description.frame_size = Size{width, height};
  description.aperture = aperture_of(type);
  UINT32 numerator = 0;
  UINT32 denominator = 0;
  if (SUCCEEDED(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &numerator, &denominator))) {
    description.rate_numerator = numerator;
    description.rate_denominator = denominator;
  }
  UINT32 sample_size = 0;
  if (SUCCEEDED(type->GetUINT32(MF_MT_SAMPLE_SIZE, &sample_size))) description.sample_size = sample_size;
  return description;
}

std::string size_text(const std::optional<Size>& size) {
  return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "-";
}

std::optional<Size> visible_size(const MediaTypeDescription& type) {
  // The aperture wins over the frame size: a 640x368 frame with a 640x360 aperture matches a
  // 640x360 format.
  return type.aperture ? type.aperture : type.frame_size;
}

bool shows(const MediaTypeDescription& type, const vcam::CameraFormat& format) {
  const auto size = visible_size(type);
  // A type without a frame rate never matches.
  if (!size || size->width != format.width || size->height != format.height || !type.rate_numerator)
    return false;
  // Cross-multiplying in 64 bits compares the rates as fractions without overflow: 30/1 against
  // 60/2 gives 30*2 == 60*1.
  return std::uint64_t{*type.rate_numerator} * format.frame_rate_den ==
         std::uint64_t{format.frame_rate_num} * type.rate_denominator;
}

}  // namespace

std::expected<std::vector<MediaTypeDescription>, Error> describe_media_types(IMFMediaTypeHandler* handler) {
  DWORD count = 0;
  if (auto counted = check_com(handler->GetMediaTypeCount(&count), "IMFMediaTypeHandler::GetMediaTypeCount");
      !counted) {
    return std::unexpected(std::move(counted.error()));
  }
  std::vector<MediaTypeDescription> types;
  for (DWORD index = 0; index < count; ++index) {
    Microsoft::WRL::ComPtr<IMFMediaType> type;
    // A failing index ends the whole listing with that error rather than skipping the type.
    if (auto got = check_com(handler->GetMediaTypeByIndex(index, type.ReleaseAndGetAddressOf()),
                             "IMFMediaTypeHandler::GetMediaTypeByIndex");
        !got) {
      return std::unexpected(std::move(got.error()));
    }
    types.push_back(describe(index, type.Get()));
  }
  return types;
}

std::string media_type_line(const MediaTypeDescription& type) {
  const std::string rate =
      type.rate_numerator ? std::to_string(*type.rate_numerator) + "/" + std::to_string(type.rate_denominator)
                          : "-";
  return "type " + std::to_string(type.index) + ": " + type.subtype + " frame " + size_text(type.frame_size) +
         " aperture " + size_text(type.aperture) + " rate " + rate + " sample " +
         (type.sample_size ? std::to_string(*type.sample_size) : "-");
}

std::expected<DWORD, Error> choose_media_type(const std::vector<MediaTypeDescription>& types,
                                              const FormatChoice& choice) {
  return std::visit(
      Overloaded{[&](std::uint32_t index) -> std::expected<DWORD, Error> {
                   // The position in the list equals the described index, since
                   // describe_media_types numbers the types from 0 without gaps.
                   if (index < types.size()) return index;
                   return std::unexpected(Error("no media type " + std::to_string(index) +
                                                ": the stream offers " + std::to_string(types.size())));
                 },
                 [&](const vcam::CameraFormat& format) -> std::expected<DWORD, Error> {
                   const auto found =
                       std::ranges::find_if(types, [&](const auto& type) { return shows(type, format); });
                   if (found != types.end()) return found->index;
                   return std::unexpected(Error("no media type shows " + tools::camera_format_text(format)));
                 }},
      choice);
}

}  // namespace quorv::frame_server
