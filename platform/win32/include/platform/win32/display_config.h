#pragma once

// The display configuration (CCD) calls of user32: the active display paths and the device information of
// their sources and targets, including the advanced colour (HDR) state. Included through platform/win32.h
// only.
//
// The stand-in has one active path for each active output of its world (platform/sim/world.h): the source
// is the output's desktop, the target its monitor. Both carry the adapter's LUID as their adapter ID; the
// source ID is the output's index on its adapter and the target ID 4352 plus that index. The SDK's bit-field
// structs inside the unions are left out (an anonymous struct is a language extension); system code reads
// and writes the `value` members.

#include <cstdint>

#include "platform/win32/types.h"

using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;

inline constexpr UINT32 QDC_ONLY_ACTIVE_PATHS = 0x00000002;
inline constexpr int CCHDEVICENAME = 32;

inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;

enum DISPLAYCONFIG_TOPOLOGY_ID : UINT32 {
  DISPLAYCONFIG_TOPOLOGY_INTERNAL = 0x00000001,
  DISPLAYCONFIG_TOPOLOGY_CLONE = 0x00000002,
  DISPLAYCONFIG_TOPOLOGY_EXTEND = 0x00000004,
  DISPLAYCONFIG_TOPOLOGY_EXTERNAL = 0x00000008,
};

enum DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY : UINT32 {
  DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI = 5,
  DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL = 10,
};

enum DISPLAYCONFIG_ROTATION : UINT32 {
  DISPLAYCONFIG_ROTATION_IDENTITY = 1,
};

enum DISPLAYCONFIG_SCALING : UINT32 {
  DISPLAYCONFIG_SCALING_IDENTITY = 1,
};

enum DISPLAYCONFIG_SCANLINE_ORDERING : UINT32 {
  DISPLAYCONFIG_SCANLINE_ORDERING_UNSPECIFIED = 0,
  DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE = 1,
};

enum DISPLAYCONFIG_PIXELFORMAT : UINT32 {
  DISPLAYCONFIG_PIXELFORMAT_32BPP = 4,
};

enum DISPLAYCONFIG_MODE_INFO_TYPE : UINT32 {
  DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE = 1,
  DISPLAYCONFIG_MODE_INFO_TYPE_TARGET = 2,
  DISPLAYCONFIG_MODE_INFO_TYPE_DESKTOP_IMAGE = 3,
};

enum DISPLAYCONFIG_DEVICE_INFO_TYPE : UINT32 {
  DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME = 1,
  DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO = 9,
  DISPLAYCONFIG_DEVICE_INFO_SET_ADVANCED_COLOR_STATE = 10,
};

enum DISPLAYCONFIG_COLOR_ENCODING : UINT32 {
  DISPLAYCONFIG_COLOR_ENCODING_RGB = 0,
  DISPLAYCONFIG_COLOR_ENCODING_YCBCR444 = 1,
  DISPLAYCONFIG_COLOR_ENCODING_YCBCR422 = 2,
  DISPLAYCONFIG_COLOR_ENCODING_YCBCR420 = 3,
  DISPLAYCONFIG_COLOR_ENCODING_INTENSITY = 4,
};

inline constexpr UINT32 DISPLAYCONFIG_PATH_ACTIVE = 0x00000001;
inline constexpr UINT32 DISPLAYCONFIG_PATH_MODE_IDX_INVALID = 0xFFFFFFFF;

struct DISPLAYCONFIG_RATIONAL {
  UINT32 Numerator;
  UINT32 Denominator;
};

struct DISPLAYCONFIG_2DREGION {
  UINT32 cx;
  UINT32 cy;
};

struct DISPLAYCONFIG_VIDEO_SIGNAL_INFO {
  UINT64 pixelRate;
  DISPLAYCONFIG_RATIONAL hSyncFreq;
  DISPLAYCONFIG_RATIONAL vSyncFreq;
  DISPLAYCONFIG_2DREGION activeSize;
  DISPLAYCONFIG_2DREGION totalSize;
  UINT32 videoStandard;
  DISPLAYCONFIG_SCANLINE_ORDERING scanLineOrdering;
};

struct DISPLAYCONFIG_SOURCE_MODE {
  UINT32 width;
  UINT32 height;
  DISPLAYCONFIG_PIXELFORMAT pixelFormat;
  POINTL position;
};

struct DISPLAYCONFIG_TARGET_MODE {
  DISPLAYCONFIG_VIDEO_SIGNAL_INFO targetVideoSignalInfo;
};

struct DISPLAYCONFIG_DESKTOP_IMAGE_INFO {
  POINTL PathSourceSize;
  RECTL DesktopImageRegion;
  RECTL DesktopImageClip;
};

struct DISPLAYCONFIG_MODE_INFO {
  DISPLAYCONFIG_MODE_INFO_TYPE infoType;
  UINT32 id;
  LUID adapterId;
  union {
    DISPLAYCONFIG_TARGET_MODE targetMode;
    DISPLAYCONFIG_SOURCE_MODE sourceMode;
    DISPLAYCONFIG_DESKTOP_IMAGE_INFO desktopImageInfo;
  };
};

struct DISPLAYCONFIG_PATH_SOURCE_INFO {
  LUID adapterId;
  UINT32 id;
  union {
    UINT32 modeInfoIdx;
  };
  UINT32 statusFlags;
};

struct DISPLAYCONFIG_PATH_TARGET_INFO {
  LUID adapterId;
  UINT32 id;
  union {
    UINT32 modeInfoIdx;
  };
  DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY outputTechnology;
  DISPLAYCONFIG_ROTATION rotation;
  DISPLAYCONFIG_SCALING scaling;
  DISPLAYCONFIG_RATIONAL refreshRate;
  DISPLAYCONFIG_SCANLINE_ORDERING scanLineOrdering;
  BOOL targetAvailable;
  UINT32 statusFlags;
};

struct DISPLAYCONFIG_PATH_INFO {
  DISPLAYCONFIG_PATH_SOURCE_INFO sourceInfo;
  DISPLAYCONFIG_PATH_TARGET_INFO targetInfo;
  UINT32 flags;
};

struct DISPLAYCONFIG_DEVICE_INFO_HEADER {
  DISPLAYCONFIG_DEVICE_INFO_TYPE type;
  UINT32 size;
  LUID adapterId;
  UINT32 id;
};

struct DISPLAYCONFIG_SOURCE_DEVICE_NAME {
  DISPLAYCONFIG_DEVICE_INFO_HEADER header;
  WCHAR viewGdiDeviceName[CCHDEVICENAME];
};

// value: bit 0 advanced colour supported, bit 1 enabled, bit 2 wide colour enforced, bit 3 force-disabled.
struct DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO {
  DISPLAYCONFIG_DEVICE_INFO_HEADER header;
  union {
    UINT32 value;
  };
  DISPLAYCONFIG_COLOR_ENCODING colorEncoding;
  UINT32 bitsPerColorChannel;
};

// value: bit 0 enables advanced colour.
struct DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE {
  DISPLAYCONFIG_DEVICE_INFO_HEADER header;
  union {
    UINT32 value;
  };
};

// Only QDC_ONLY_ACTIVE_PATHS is part of the stand-in; other flags are refused with ERROR_INVALID_PARAMETER.
LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* numPathArrayElements,
                                 UINT32* numModeInfoArrayElements);
// Fills one path per active output and a source and a target mode for each; with too small arrays nothing
// is written and the answer is ERROR_INSUFFICIENT_BUFFER. currentTopologyId must be null for active paths.
LONG QueryDisplayConfig(UINT32 flags, UINT32* numPathArrayElements, DISPLAYCONFIG_PATH_INFO* pathArray,
                        UINT32* numModeInfoArrayElements, DISPLAYCONFIG_MODE_INFO* modeInfoArray,
                        DISPLAYCONFIG_TOPOLOGY_ID* currentTopologyId);
// The source name and advanced colour requests; a header whose size does not match its type, or that names
// no source or target of an active path, is ERROR_INVALID_PARAMETER.
LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* requestPacket);
// The advanced colour state request. Enabling it on a monitor without support is ERROR_NOT_SUPPORTED. The
// change lasts for the rest of the process (until the next SetWorld), as the machine's setting would.
LONG DisplayConfigSetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* setPacket);

static_assert(sizeof(DISPLAYCONFIG_PATH_SOURCE_INFO) == 20 && sizeof(DISPLAYCONFIG_PATH_TARGET_INFO) == 48);
static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == 72 && offsetof(DISPLAYCONFIG_PATH_INFO, targetInfo) == 20 &&
              offsetof(DISPLAYCONFIG_PATH_INFO, flags) == 68);
static_assert(sizeof(DISPLAYCONFIG_VIDEO_SIGNAL_INFO) == 48 && sizeof(DISPLAYCONFIG_SOURCE_MODE) == 20 &&
              sizeof(DISPLAYCONFIG_DESKTOP_IMAGE_INFO) == 40);
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == 64 && offsetof(DISPLAYCONFIG_MODE_INFO, targetMode) == 16);
static_assert(sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER) == 20 &&
              offsetof(DISPLAYCONFIG_DEVICE_INFO_HEADER, id) == 16);
static_assert(sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) == 84 &&
              sizeof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO) == 32 &&
              offsetof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO, value) == 20 &&
              sizeof(DISPLAYCONFIG_SET_ADVANCED_COLOR_STATE) == 24);
