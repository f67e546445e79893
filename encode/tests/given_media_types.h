#pragma once

// The media types a backend gave its encoder transform, as the stand-in recorded them, turned into sorted
// "NAME=value" lines: a failed comparison with what the product prescribes then shows which attribute is
// missing, extra or different. Both Media Foundation backends' tables compare these.

#include <platform/mf.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/sim/mf_control.h"

namespace quorv::encode::given_types {

using Value = winsim::MediaTypeRecord::Value;
using Item = std::pair<GUID, Value>;

// A UINT64 attribute that packs two UINT32, as MF_MT_FRAME_SIZE and MF_MT_FRAME_RATE do.
inline Value Packed(std::uint32_t high, std::uint32_t low) {
  return Value(std::in_place_type<UINT64>, UINT64{high} << 32 | low);
}

inline Value Number(std::uint32_t value) {
  return Value(std::in_place_type<UINT32>, value);
}

inline std::string AttributeName(const GUID& key) {
  struct Named {
    const GUID* key;
    const char* name;
  };
  static const Named kNames[] = {
      {&MF_MT_MAJOR_TYPE, "MF_MT_MAJOR_TYPE"},
      {&MF_MT_SUBTYPE, "MF_MT_SUBTYPE"},
      {&MF_MT_FRAME_SIZE, "MF_MT_FRAME_SIZE"},
      {&MF_MT_FRAME_RATE, "MF_MT_FRAME_RATE"},
      {&MF_MT_INTERLACE_MODE, "MF_MT_INTERLACE_MODE"},
      {&MF_MT_DEFAULT_STRIDE, "MF_MT_DEFAULT_STRIDE"},
      {&MF_MT_AVG_BITRATE, "MF_MT_AVG_BITRATE"},
      {&MF_MT_MPEG2_PROFILE, "MF_MT_MPEG2_PROFILE"},
      {&MF_MT_VIDEO_PRIMARIES, "MF_MT_VIDEO_PRIMARIES"},
      {&MF_MT_TRANSFER_FUNCTION, "MF_MT_TRANSFER_FUNCTION"},
      {&MF_MT_YUV_MATRIX, "MF_MT_YUV_MATRIX"},
      {&MF_MT_VIDEO_NOMINAL_RANGE, "MF_MT_VIDEO_NOMINAL_RANGE"},
      {&MF_MT_VIDEO_CHROMA_SITING, "MF_MT_VIDEO_CHROMA_SITING"},
      {&MF_MT_MPEG_SEQUENCE_HEADER, "MF_MT_MPEG_SEQUENCE_HEADER"},
  };
  for (const Named& named : kNames) {
    if (*named.key == key) return named.name;
  }
  return "an attribute no backend sets";
}

inline std::string ValueText(const Value& value) {
  if (const auto* number = std::get_if<UINT32>(&value)) return std::to_string(*number);
  if (const auto* pair = std::get_if<UINT64>(&value))
    return std::to_string(*pair >> 32) + ":" + std::to_string(*pair & 0xFFFF'FFFF);
  if (const auto* guid = std::get_if<GUID>(&value)) {
    // Media types and subtypes are FourCC GUIDs: the code's characters, lowest byte first.
    std::string fourcc;
    for (int shift = 0; shift < 32; shift += 8) fourcc += static_cast<char>((guid->Data1 >> shift) & 0xFF);
    return "'" + fourcc + "'";
  }
  if (const auto* blob = std::get_if<std::vector<UINT8>>(&value))
    return std::to_string(blob->size()) + " bytes";
  return "a value of another type";
}

inline std::vector<std::string> Lines(const std::vector<Item>& items) {
  std::vector<std::string> lines;
  for (const auto& [key, value] : items) lines.push_back(AttributeName(key) + "=" + ValueText(value));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every attribute of a recorded type; none for a side that was never set.
inline std::vector<std::string> Lines(const std::optional<winsim::MediaTypeRecord>& type) {
  if (!type) return {"no type"};
  return Lines(type->items);
}

inline std::vector<Item> Joined(std::initializer_list<std::vector<Item>> parts) {
  std::vector<Item> items;
  for (const auto& part : parts) items.insert(items.end(), part.begin(), part.end());
  return items;
}

}  // namespace quorv::encode::given_types
