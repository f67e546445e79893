#pragma once

// Media Foundation's platform functions of the stand-in, the attribute and format GUIDs our code names,
// and the SDK's inline helpers that pack two 32-bit values into one UINT64 attribute. Included through
// platform/mf.h only.

#include "platform/com.h"
#include "platform/mf/mf_objects.h"

// The version our code starts: the SDK's for Windows 7 and later.
inline constexpr ULONG MF_SDK_VERSION = 0x2;
inline constexpr ULONG MF_API_VERSION = 0x0070;
inline constexpr ULONG MF_VERSION = MF_SDK_VERSION << 16 | MF_API_VERSION;
inline constexpr DWORD MFSTARTUP_FULL = 0;

// A mask of the low address bits that must be zero.
inline constexpr DWORD MF_16_BYTE_ALIGNMENT = 0x0000000F;

// Each MFStartup needs its own MFShutdown; only the last one shuts the platform down.
HRESULT MFStartup(ULONG Version, DWORD dwFlags = MFSTARTUP_FULL);
HRESULT MFShutdown();

HRESULT MFCreateAttributes(IMFAttributes** ppMFAttributes, UINT32 cInitialSize);
HRESULT MFCreateMediaType(IMFMediaType** ppMFType);
HRESULT MFCreateSample(IMFSample** ppIMFSample);
HRESULT MFCreateMemoryBuffer(DWORD cbMaxLength, IMFMediaBuffer** ppBuffer);
HRESULT MFCreateAlignedMemoryBuffer(DWORD cbMaxLength, DWORD cbAligment, IMFMediaBuffer** ppBuffer);

namespace quorv_mf_detail {
// The video subtypes are FOURCC or Direct3D format codes in the first field of one base GUID.
consteval GUID MediaTypeGuid(DWORD format) {
  return GUID{format, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
}  // namespace quorv_mf_detail

inline constexpr GUID MF_MT_MAJOR_TYPE = quorv_com_detail::parse_guid("48eba18e-f8c9-4687-bf11-0a74c9f96a8f");
inline constexpr GUID MF_MT_SUBTYPE = quorv_com_detail::parse_guid("f7e34c9a-42e8-4714-b74b-cb29d72c35e5");
inline constexpr GUID MF_MT_FRAME_SIZE = quorv_com_detail::parse_guid("1652c33d-d6b2-4012-b834-72030849a37d");
inline constexpr GUID MF_MT_FRAME_RATE = quorv_com_detail::parse_guid("c459a2e8-3d2c-4e44-b132-fee5156c7bb0");
inline constexpr GUID MF_MT_PIXEL_ASPECT_RATIO =
    quorv_com_detail::parse_guid("c6376a1e-8d0a-4027-be45-6d9a0ad39bb6");
inline constexpr GUID MF_MT_INTERLACE_MODE =
    quorv_com_detail::parse_guid("e2724bb8-e676-4806-b4b2-a8d6efb44ccd");
inline constexpr GUID MF_MT_AVG_BITRATE =
    quorv_com_detail::parse_guid("20332624-fb0d-4d9e-bd0d-cbf6786c102e");
inline constexpr GUID MF_MT_DEFAULT_STRIDE =
    quorv_com_detail::parse_guid("644b4e48-1e02-4516-b0eb-c01ca9d49ac6");
inline constexpr GUID MF_MT_MPEG2_PROFILE =
    quorv_com_detail::parse_guid("ad76a80b-2d5c-4e0b-b375-64e520137036");
inline constexpr GUID MF_MT_MPEG_SEQUENCE_HEADER =
    quorv_com_detail::parse_guid("3c036de7-3ad0-4c9e-9216-ee6d6ac21cb3");

// UINT32 on a transform's attributes: non-zero asks a decoder to hand out each picture as soon as it can.
inline constexpr GUID MF_LOW_LATENCY = quorv_com_detail::parse_guid("9c27891a-ed7a-40e1-88e8-b22727a024ee");

inline constexpr GUID MFMediaType_Video = quorv_mf_detail::MediaTypeGuid(0x73646976);   // 'vids'
inline constexpr GUID MFVideoFormat_RGB32 = quorv_mf_detail::MediaTypeGuid(22);         // D3DFMT_X8R8G8B8
inline constexpr GUID MFVideoFormat_NV12 = quorv_mf_detail::MediaTypeGuid(0x3231564E);  // 'NV12'
inline constexpr GUID MFVideoFormat_H264 = quorv_mf_detail::MediaTypeGuid(0x34363248);  // 'H264'
inline constexpr GUID MFVideoFormat_IYUV = quorv_mf_detail::MediaTypeGuid(0x56555949);  // 'IYUV'
inline constexpr GUID MFVideoFormat_I420 = quorv_mf_detail::MediaTypeGuid(0x30323449);  // 'I420'
inline constexpr GUID MFVideoFormat_P010 = quorv_mf_detail::MediaTypeGuid(0x30313050);  // 'P010'
inline constexpr GUID MFVideoFormat_HEVC = quorv_mf_detail::MediaTypeGuid(0x43564548);  // 'HEVC'
inline constexpr GUID MFVideoFormat_H265 = quorv_mf_detail::MediaTypeGuid(0x35363248);  // 'H265'
inline constexpr GUID MFVideoFormat_AV1 = quorv_mf_detail::MediaTypeGuid(0x31305641);   // 'AV01'

// The colour description of a video type (UINT32 each, values of the enumerations below).
inline constexpr GUID MF_MT_VIDEO_PRIMARIES =
    quorv_com_detail::parse_guid("dbfbe4d7-0740-4ee0-8192-850ab0e21935");
inline constexpr GUID MF_MT_TRANSFER_FUNCTION =
    quorv_com_detail::parse_guid("5fb0fce9-be5c-4935-a811-ec838f8eed93");
inline constexpr GUID MF_MT_YUV_MATRIX = quorv_com_detail::parse_guid("3e23d450-2c75-4d25-a00e-b91670d12327");
inline constexpr GUID MF_MT_VIDEO_NOMINAL_RANGE =
    quorv_com_detail::parse_guid("c21b8ee5-b956-4071-8daf-325edf5cab11");
inline constexpr GUID MF_MT_VIDEO_CHROMA_SITING =
    quorv_com_detail::parse_guid("65df2370-c773-4c33-aa64-843e068efb0c");

enum MFVideoPrimaries { MFVideoPrimaries_BT709 = 2, MFVideoPrimaries_BT2020 = 9 };
enum MFVideoTransferFunction { MFVideoTransFunc_709 = 5, MFVideoTransFunc_2084 = 15 };
enum MFVideoTransferMatrix { MFVideoTransferMatrix_BT709 = 1, MFVideoTransferMatrix_BT2020_10 = 4 };
enum MFNominalRange { MFNominalRange_0_255 = 1, MFNominalRange_16_235 = 2 };
enum MFVideoChromaSubsampling { MFVideoChromaSubsampling_MPEG2 = 5 };

inline constexpr GUID MFSampleExtension_CleanPoint =
    quorv_com_detail::parse_guid("9cdf01d8-a0f0-43ba-b077-eaa06cbd728a");
inline constexpr GUID MFSampleExtension_Discontinuity =
    quorv_com_detail::parse_guid("9cdf01d9-a0f0-43ba-b077-eaa06cbd728a");

// Sizes keep the width and ratios the numerator in the high half.
inline UINT64 Pack2UINT32AsUINT64(UINT32 unHigh, UINT32 unLow) {
  return static_cast<UINT64>(unHigh) << 32 | unLow;
}

inline void Unpack2UINT32AsUINT64(UINT64 unPacked, UINT32* punHigh, UINT32* punLow) {
  *punHigh = static_cast<UINT32>(unPacked >> 32);
  *punLow = static_cast<UINT32>(unPacked);
}

inline HRESULT MFGetAttribute2UINT32asUINT64(IMFAttributes* pAttributes, REFGUID guidKey, UINT32* punHigh32,
                                             UINT32* punLow32) {
  UINT64 packed = 0;
  const HRESULT hr = pAttributes->GetUINT64(guidKey, &packed);
  if (SUCCEEDED(hr)) Unpack2UINT32AsUINT64(packed, punHigh32, punLow32);
  return hr;
}

inline HRESULT MFSetAttribute2UINT32asUINT64(IMFAttributes* pAttributes, REFGUID guidKey, UINT32 unHigh32,
                                             UINT32 unLow32) {
  return pAttributes->SetUINT64(guidKey, Pack2UINT32AsUINT64(unHigh32, unLow32));
}

inline HRESULT MFGetAttributeSize(IMFAttributes* pAttributes, REFGUID guidKey, UINT32* punWidth,
                                  UINT32* punHeight) {
  return MFGetAttribute2UINT32asUINT64(pAttributes, guidKey, punWidth, punHeight);
}

inline HRESULT MFSetAttributeSize(IMFAttributes* pAttributes, REFGUID guidKey, UINT32 unWidth,
                                  UINT32 unHeight) {
  return MFSetAttribute2UINT32asUINT64(pAttributes, guidKey, unWidth, unHeight);
}

inline HRESULT MFGetAttributeRatio(IMFAttributes* pAttributes, REFGUID guidKey, UINT32* punNumerator,
                                   UINT32* punDenominator) {
  return MFGetAttribute2UINT32asUINT64(pAttributes, guidKey, punNumerator, punDenominator);
}

inline HRESULT MFSetAttributeRatio(IMFAttributes* pAttributes, REFGUID guidKey, UINT32 unNumerator,
                                   UINT32 unDenominator) {
  return MFSetAttribute2UINT32asUINT64(pAttributes, guidKey, unNumerator, unDenominator);
}
