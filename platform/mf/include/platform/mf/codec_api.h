#pragma once

// The codec property interface of the stand-in's Media Foundation encoders, the properties our code sets,
// and the class ids of the transforms our code creates with CoCreateInstance. Included through
// platform/mf.h only.

#include <cstdint>

#include "platform/com.h"

using LONG_PTR = std::intptr_t;

// Settings streams of ICodecAPI; the stand-in does not save or load settings, the pointer stays opaque.
struct IStream;

QUORV_INTERFACES_BEGIN

// Values travel in VARIANTs of the type each property documents; the whole method list, in the SDK's
// order.
struct ICodecAPI : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE IsSupported(const GUID* Api) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsModifiable(const GUID* Api) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParameterRange(const GUID* Api, VARIANT* ValueMin, VARIANT* ValueMax,
                                                      VARIANT* SteppingDelta) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParameterValues(const GUID* Api, VARIANT** Values,
                                                       ULONG* ValuesCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultValue(const GUID* Api, VARIANT* Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(const GUID* Api, VARIANT* Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(const GUID* Api, VARIANT* Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterForEvent(const GUID* Api, LONG_PTR userData) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterForEvent(const GUID* Api) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllDefaults() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValueWithNotify(const GUID* Api, VARIANT* Value, GUID** ChangedParam,
                                                       ULONG* ChangedParamCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllDefaultsWithNotify(GUID** ChangedParam,
                                                             ULONG* ChangedParamCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllSettings(IStream* pStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllSettings(IStream* pStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllSettingsWithNotify(IStream* pStream, GUID** ChangedParam,
                                                             ULONG* ChangedParamCount) = 0;

 protected:
  ~ICodecAPI() = default;
};
QUORV_DECLARE_INTERFACE(ICodecAPI, IUnknown, "901db4c7-31ce-41a2-85dc-8fa0bf41b8da");

QUORV_INTERFACES_END

// VT_UI4, one of eAVEncCommonRateControlMode.
inline constexpr GUID CODECAPI_AVEncCommonRateControlMode =
    quorv_com_detail::parse_guid("1c0608e9-370c-4710-8a58-cb6181c42423");
// VT_UI4, bits per second.
inline constexpr GUID CODECAPI_AVEncCommonMeanBitRate =
    quorv_com_detail::parse_guid("f7222374-2144-4815-b550-a37f8e12ee52");
// VT_UI8, four 16-bit QPs: the default one in the low bits, then those of I, P and B pictures.
inline constexpr GUID CODECAPI_AVEncVideoEncodeQP =
    quorv_com_detail::parse_guid("2cb5696b-23fb-4ce1-a0f9-ef5b90fd55ca");
// VT_UI4, pictures from one key picture to the next.
inline constexpr GUID CODECAPI_AVEncMPVGOPSize =
    quorv_com_detail::parse_guid("95f31b26-95a4-41aa-9303-246a7fc6eef1");
// VT_UI4.
inline constexpr GUID CODECAPI_AVEncMPVDefaultBPictureCount =
    quorv_com_detail::parse_guid("8d390aac-dc5c-4200-b57f-814d04babab2");
// VT_UI4, non-zero for real time.
inline constexpr GUID CODECAPI_AVEncCommonRealTime =
    quorv_com_detail::parse_guid("143a0ff6-a131-43da-b81e-98fbb8ec378e");
// VT_BOOL for encoders.
inline constexpr GUID CODECAPI_AVLowLatencyMode =
    quorv_com_detail::parse_guid("9c27891a-ed7a-40e1-88e8-b22727a024ee");
// VT_UI4, non-zero: the next picture is a key picture.
inline constexpr GUID CODECAPI_AVEncVideoForceKeyFrame =
    quorv_com_detail::parse_guid("398c1b98-8353-475a-9ef2-8f265d260345");

// VT_UI4: the long-term reference mode in the upper 16 bits, the number of frames in the lower ones.
inline constexpr GUID CODECAPI_AVEncVideoLTRBufferControl =
    quorv_com_detail::parse_guid("a4a0e93d-4cbc-444c-89f4-826d310e92a7");
// VT_UI4: the long-term reference slot the next frame is stored in.
inline constexpr GUID CODECAPI_AVEncVideoMarkLTRFrame =
    quorv_com_detail::parse_guid("e42f4748-a06d-4ef9-8cea-3d05fde3bd3b");
// VT_UI4: 0x10000 or'd with a bitmap of the slots the next frame may reference.
inline constexpr GUID CODECAPI_AVEncVideoUseLTRFrame =
    quorv_com_detail::parse_guid("00752db8-55f7-4f80-895b-27639195f2ad");

enum eAVEncCommonRateControlMode {
  eAVEncCommonRateControlMode_CBR = 0,
  eAVEncCommonRateControlMode_PeakConstrainedVBR = 1,
  eAVEncCommonRateControlMode_UnconstrainedVBR = 2,
  eAVEncCommonRateControlMode_Quality = 3,
  eAVEncCommonRateControlMode_LowDelayVBR = 4,
  eAVEncCommonRateControlMode_GlobalVBR = 5,
  eAVEncCommonRateControlMode_GlobalLowDelayVBR = 6,
};

// Values of MF_MT_MPEG2_PROFILE for H.264.
enum eAVEncH264VProfile {
  eAVEncH264VProfile_unknown = 0,
  eAVEncH264VProfile_Base = 66,
  eAVEncH264VProfile_Main = 77,
  eAVEncH264VProfile_High = 100,
};

// The colour converter, the software H.264 encoder under both of the SDK's names and the software H.264
// decoder.
inline constexpr CLSID CLSID_CColorConvertDMO =
    quorv_com_detail::parse_guid("98230571-0087-4204-b020-3282538e57d3");
inline constexpr CLSID CLSID_MSH264EncoderMFT =
    quorv_com_detail::parse_guid("6ca50344-051a-4ded-9779-a43305165e35");
inline constexpr CLSID CLSID_CMSH264EncoderMFT = CLSID_MSH264EncoderMFT;
// The software H.264 decoder.
inline constexpr CLSID CLSID_CMSH264DecoderMFT =
    quorv_com_detail::parse_guid("62ce7e72-4c71-4d20-b15d-452831a87d9d");
