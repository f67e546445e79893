#include "backend/mft_hardware_setup.h"

#include "backend/mft_codec_values.h"
#include "backend/mft_media_types.h"
#include "backend/mft_samples.h"
#include "common/system_error.h"

namespace quorv::encode::mft {
namespace {

using Microsoft::WRL::ComPtr;

// The input stream's bind flags when the transform names none: video encoder input and render target.
constexpr UINT kDefaultBindFlags = D3D11_BIND_VIDEO_ENCODER | D3D11_BIND_RENDER_TARGET;

// A failed step: the system's text for its HRESULT.
std::unexpected<std::string> failure(HRESULT hr) {
  return std::unexpected(hresult_error(hr).text());
}

UINT32 default_profile(const EncoderConfig& config) {
  if (config.codec == VideoCodec::H264) return eAVEncH264VProfile_High;
  // Main 10 for HDR HEVC and AV1, Main otherwise.
  return config.hdr ? 2 : 1;
}

HRESULT describe_hdr(IMFMediaType* type) {
  HRESULT hr = type->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT2020);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_2084);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT2020_10);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_VIDEO_CHROMA_SITING, MFVideoChromaSubsampling_MPEG2);
  return hr;
}

// The size, scan and rate every type of the transform shares, and the HDR colour description.
HRESULT new_type(const GUID& subtype, const EncoderConfig& config, ComPtr<IMFMediaType>* type) {
  HRESULT hr = MFCreateMediaType(type->ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = (*type)->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  if (SUCCEEDED(hr)) hr = (*type)->SetGUID(MF_MT_SUBTYPE, subtype);
  if (SUCCEEDED(hr)) hr = MFSetAttributeSize(type->Get(), MF_MT_FRAME_SIZE, config.width, config.height);
  if (SUCCEEDED(hr)) hr = (*type)->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
  if (SUCCEEDED(hr)) hr = set_frame_rate(type->Get(), config);
  if (SUCCEEDED(hr) && config.hdr) hr = describe_hdr(type->Get());
  return hr;
}

HRESULT set_output_type(IMFTransform* transform, const EncoderConfig& config) {
  ComPtr<IMFMediaType> type;
  HRESULT hr = new_type(hardware_subtype(config.codec), config, &type);
  // Also in QP mode: some transforms refuse a type without a bit rate.
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AVG_BITRATE, config.bitrate);
  if (SUCCEEDED(hr))
    hr = type->SetUINT32(MF_MT_MPEG2_PROFILE, config.profile.value_or(default_profile(config)));
  if (SUCCEEDED(hr)) hr = transform->SetOutputType(0, type.Get(), 0);
  return hr;
}

HRESULT set_input_type(IMFTransform* transform, const EncoderConfig& config) {
  ComPtr<IMFMediaType> type;
  HRESULT hr = new_type(config.hdr ? MFVideoFormat_P010 : MFVideoFormat_NV12, config, &type);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_DEFAULT_STRIDE, config.hdr ? 2 * config.width : config.width);
  if (SUCCEEDED(hr)) hr = transform->SetInputType(0, type.Get(), 0);
  return hr;
}

// H.264 transforms that let the caller mark and use long-term references get two of them.
bool enable_long_term_references(ICodecAPI* codec) {
  for (const GUID* property : {&CODECAPI_AVEncVideoLTRBufferControl, &CODECAPI_AVEncVideoMarkLTRFrame,
                               &CODECAPI_AVEncVideoUseLTRFrame}) {
    if (codec->IsSupported(property) != S_OK || codec->IsModifiable(property) != S_OK) return false;
  }
  // Control mode 1 (the caller marks and uses them) in the upper half, two frames in the lower.
  constexpr std::uint32_t kTwoCallerControlledFrames = 0x10002;
  return SUCCEEDED(set_uint32(codec, CODECAPI_AVEncVideoLTRBufferControl, kTwoCallerControlledFrames));
}

UINT input_bind_flags(IMFTransform* transform) {
  ComPtr<IMFAttributes> attributes;
  UINT32 flags = 0;
  if (FAILED(transform->GetInputStreamAttributes(0, attributes.GetAddressOf())) || !attributes ||
      FAILED(attributes->GetUINT32(MF_SA_D3D11_BINDFLAGS, &flags))) {
    return kDefaultBindFlags;
  }
  return flags | D3D11_BIND_RENDER_TARGET;
}

std::expected<void, std::string> create_converter(HardwareTransform& made, ID3D11Device* device,
                                                  const EncoderConfig& config) {
  const UINT bind_flags = input_bind_flags(made.transform.Get());
  ID3D11Texture2D* texture = nullptr;
  if (config.hdr) {
    auto converter = HdrP010Converter::create(device, config.width, config.height, bind_flags);
    if (!converter) return std::unexpected(converter.error().chain());
    made.p010 = std::move(*converter);
    texture = made.p010->output();
  } else {
    auto converter = Nv12Converter::create(device, config, bind_flags);
    if (!converter) return std::unexpected(converter.error().chain());
    made.nv12 = std::move(*converter);
    texture = made.nv12->output();
  }
  ComPtr<IMFMediaBuffer> buffer;
  HRESULT hr = MFCreateDXGISurfaceBuffer(__uuidof(ID3D11Texture2D), texture, 0, FALSE, buffer.GetAddressOf());
  const DWORD luma = config.width * config.height;
  if (SUCCEEDED(hr)) hr = buffer->SetCurrentLength(config.hdr ? luma * 3 : luma * 3 / 2);
  if (SUCCEEDED(hr)) hr = MFCreateSample(made.input_sample.GetAddressOf());
  if (SUCCEEDED(hr)) hr = made.input_sample->AddBuffer(buffer.Get());
  if (FAILED(hr)) return failure(hr);
  return {};
}

std::expected<void, std::string> create_output_sample(HardwareTransform& made) {
  MFT_OUTPUT_STREAM_INFO info{};
  if (const HRESULT hr = made.transform->GetOutputStreamInfo(0, &info); FAILED(hr)) return failure(hr);
  if ((info.dwFlags & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) != 0)
    return {};
  auto sample = new_sample_with_buffer(info.cbSize, info.cbAlignment > 1 ? info.cbAlignment - 1 : 0);
  if (!sample) return std::unexpected(sample.error().chain());
  made.output_sample = std::move(*sample);
  return {};
}

// Only a transform that takes Direct3D 11 textures will do; being asynchronous, it answers nothing but
// GetAttributes until the caller says it knows.
HRESULT check_and_unlock(IMFTransform* transform) {
  ComPtr<IMFAttributes> attributes;
  HRESULT hr = transform->GetAttributes(attributes.GetAddressOf());
  UINT32 d3d11_aware = 0;
  if (SUCCEEDED(hr) && (FAILED(attributes->GetUINT32(MF_SA_D3D11_AWARE, &d3d11_aware)) || d3d11_aware == 0))
    hr = E_INVALIDARG;
  if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
  return hr;
}

HRESULT attach_device(HardwareTransform& made, ID3D11Device* device) {
  HRESULT hr = MFCreateDXGIDeviceManager(&made.reset_token, made.device_manager.GetAddressOf());
  if (SUCCEEDED(hr)) hr = made.device_manager->ResetDevice(device, made.reset_token);
  if (SUCCEEDED(hr)) {
    hr = made.transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER,
                                        reinterpret_cast<ULONG_PTR>(made.device_manager.Get()));
  }
  return hr;
}

// The rate control must take; the rest only tunes the transform for streaming.
HRESULT set_codec_values(HardwareTransform& made, const EncoderConfig& config) {
  ICodecAPI* codec = made.codec.Get();
  HRESULT hr = set_uint32(codec, CODECAPI_AVEncCommonRateControlMode,
                          config.qp ? eAVEncCommonRateControlMode_Quality : eAVEncCommonRateControlMode_CBR);
  if (SUCCEEDED(hr)) hr = set_rate_value(codec, config.initial_rate_control());
  if (FAILED(hr)) return hr;
  set_bool(codec, CODECAPI_AVLowLatencyMode, true);
  set_uint32(codec, CODECAPI_AVEncMPVDefaultBPictureCount, 0);
  if (config.gop_length) set_uint32(codec, CODECAPI_AVEncMPVGOPSize, *config.gop_length);
  made.ltr_enabled = config.codec == VideoCodec::H264 && enable_long_term_references(codec);
  return S_OK;
}

std::expected<HardwareTransform, std::string> set_up(IMFActivate* activate, ID3D11Device* device,
                                                     const EncoderConfig& config) {
  HardwareTransform made;
  HRESULT hr = activate->ActivateObject(IID_PPV_ARGS(made.transform.GetAddressOf()));
  if (SUCCEEDED(hr)) hr = check_and_unlock(made.transform.Get());
  if (SUCCEEDED(hr)) hr = attach_device(made, device);
  if (SUCCEEDED(hr)) hr = made.transform.As(&made.codec);
  if (SUCCEEDED(hr)) hr = set_codec_values(made, config);
  if (SUCCEEDED(hr)) hr = set_output_type(made.transform.Get(), config);
  if (SUCCEEDED(hr)) hr = set_input_type(made.transform.Get(), config);
  if (FAILED(hr)) return failure(hr);
  if (auto converted = create_converter(made, device, config); !converted)
    return std::unexpected(converted.error());
  if (auto output = create_output_sample(made); !output) return std::unexpected(output.error());
  hr = made.transform.As(&made.events);
  if (SUCCEEDED(hr)) hr = made.transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
  if (SUCCEEDED(hr)) hr = made.transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
  if (FAILED(hr)) return failure(hr);
  return made;
}

}  // namespace

const GUID& hardware_subtype(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::HEVC:
      return MFVideoFormat_H265;
    case VideoCodec::AV1:
      return MFVideoFormat_AV1;
    case VideoCodec::H264:
      break;
  }
  return MFVideoFormat_H264;
}

void shut_down(HardwareTransform& made) {
  ComPtr<IMFShutdown> shutdown;
  if (made.transform && SUCCEEDED(made.transform.As(&shutdown))) shutdown->Shutdown();
}

std::expected<HardwareTransform, std::string> set_up_hardware_transform(IMFActivate* activate,
                                                                        ID3D11Device* device,
                                                                        const EncoderConfig& config) {
  auto made = set_up(activate, device, config);
  // The activation object holds the transform too: it shuts it down and lets go of it, so that the last
  // release, wherever it happens, finds it shut down.
  if (!made) activate->ShutdownObject();
  return made;
}

}  // namespace quorv::encode::mft
