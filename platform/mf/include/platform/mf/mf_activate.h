#pragma once

// Finding transforms by category and media types, and the activation objects that create them. Included
// through platform/mf.h only.

#include "platform/com.h"
#include "platform/mf/mf_objects.h"

inline constexpr GUID MFT_CATEGORY_VIDEO_DECODER =
    quorv_com_detail::parse_guid("d6c02d4b-6833-45b4-971a-05a4b04bab91");
inline constexpr GUID MFT_CATEGORY_VIDEO_ENCODER =
    quorv_com_detail::parse_guid("f79eac7d-e545-4387-bdee-d647d7bde42a");

// What an activation object of an enumerated transform carries.
inline constexpr GUID MFT_FRIENDLY_NAME_Attribute =
    quorv_com_detail::parse_guid("314ffbae-5b41-4c95-9c19-4e7d586face3");
inline constexpr GUID MFT_TRANSFORM_CLSID_Attribute =
    quorv_com_detail::parse_guid("6821c42b-65a4-4e82-99bc-9a88205ecd0c");
inline constexpr GUID MF_TRANSFORM_FLAGS_Attribute =
    quorv_com_detail::parse_guid("9359bb7e-6275-46c4-a025-1c01e45f1a86");

enum _MFT_ENUM_FLAG : UINT32 {
  MFT_ENUM_FLAG_SYNCMFT = 0x00000001,
  MFT_ENUM_FLAG_ASYNCMFT = 0x00000002,
  MFT_ENUM_FLAG_HARDWARE = 0x00000004,
  MFT_ENUM_FLAG_FIELDOFUSE = 0x00000008,
  MFT_ENUM_FLAG_LOCALMFT = 0x00000010,
  MFT_ENUM_FLAG_TRANSCODE_ONLY = 0x00000020,
  MFT_ENUM_FLAG_SORTANDFILTER = 0x00000040,
  MFT_ENUM_FLAG_ALL = 0x0000003F,
};

struct MFT_REGISTER_TYPE_INFO {
  GUID guidMajorType;
  GUID guidSubtype;
};

QUORV_INTERFACES_BEGIN

// The object is made by the first ActivateObject and kept: later calls hand out the same object until
// ShutdownObject (which shuts it down) or DetachObject (which only lets go of it).
struct IMFActivate : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShutdownObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE DetachObject() = 0;

 protected:
  ~IMFActivate() = default;
};
QUORV_DECLARE_INTERFACE(IMFActivate, IMFAttributes, "7fee9e9a-4a89-47a6-899c-b6a53a70fb67");

QUORV_INTERFACES_END

// The transforms of `guidCategory` that match `Flags` (0 counts as MFT_ENUM_FLAG_SYNCMFT |
// MFT_ENUM_FLAG_LOCALMFT | MFT_ENUM_FLAG_SORTANDFILTER) and take `pInputType` and give `pOutputType` (null
// matches any type; a null subtype any subtype of the major type). The array is CoTaskMemAlloc'd and
// holds one reference to each activation object: the caller releases them and frees it; null when none
// matched.
HRESULT MFTEnumEx(GUID guidCategory, UINT32 Flags, const MFT_REGISTER_TYPE_INFO* pInputType,
                  const MFT_REGISTER_TYPE_INFO* pOutputType, IMFActivate*** pppMFTActivate,
                  UINT32* pnumMFTActivate);
