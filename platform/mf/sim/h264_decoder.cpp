#include "h264_decoder.h"

#include "stand_in_attributes.h"

namespace winsim {
namespace {

DWORD PictureBytes(UINT32 width, UINT32 height) {
  return DecodedPicture::CodedSize(width) * DecodedPicture::CodedSize(height) * 3 / 2;
}

bool SameOrCodedSize(const VideoFormat& format, UINT32 width, UINT32 height) {
  return (format.width == width && format.height == height) ||
         (format.width == DecodedPicture::CodedSize(width) &&
          format.height == DecodedPicture::CodedSize(height));
}

}  // namespace

H264Decoder::H264Decoder() {
  // Made directly rather than through MFCreateAttributes, so that scripts of that call do not reach here.
  if (auto made = quorv::com::Make<StandInAttributes>()) attributes_ = made;
}

HRESULT H264Decoder::GetAttributes(IMFAttributes** pAttributes) {
  if (const HRESULT scripted = Enter("IMFTransform::GetAttributes"); scripted != S_OK) return scripted;
  if (pAttributes == nullptr) return E_POINTER;
  if (!attributes_) return E_OUTOFMEMORY;
  *pAttributes = attributes_.Get();
  attributes_->AddRef();
  return S_OK;
}

bool H264Decoder::LowLatency() const {
  UINT32 low_latency = 0;
  return attributes_ && SUCCEEDED(attributes_->GetUINT32(MF_LOW_LATENCY, &low_latency)) && low_latency != 0;
}

bool H264Decoder::OutputReady() const {
  if (held_.empty()) return false;
  return draining_ || held_.size() > (LowLatency() ? 0 : kHeldPictures);
}

HRESULT H264Decoder::OfferType(bool output, DWORD index, IMFMediaType** type) {
  if (index > 0) return MF_E_NO_MORE_TYPES;
  if (!output) return MakeVideoType(VideoFormat{.subtype = MFVideoFormat_H264}, {}, type);
  if (!input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  // Before the first picture the input type's size stands in for the stream's.
  const auto [width, height] = stream_size_.value_or(std::pair{input_->width, input_->height});
  const VideoFormat offer{.subtype = MFVideoFormat_NV12,
                          .width = DecodedPicture::CodedSize(width),
                          .height = DecodedPicture::CodedSize(height),
                          .rate_numerator = input_->rate_numerator,
                          .rate_denominator = input_->rate_denominator,
                          .interlace = MFVideoInterlace_Progressive,
                          .default_stride = static_cast<INT32>(DecodedPicture::CodedSize(width))};
  Microsoft::WRL::ComPtr<IMFMediaType> made;
  if (const HRESULT hr = MakeVideoType(offer, {}, made.GetAddressOf()); FAILED(hr)) return hr;
  const MFVideoArea visible{
      .OffsetX = {}, .OffsetY = {}, .Area = {static_cast<LONG>(width), static_cast<LONG>(height)}};
  HRESULT hr =
      made->SetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<const UINT8*>(&visible), sizeof visible);
  if (SUCCEEDED(hr)) hr = MFSetAttributeRatio(made.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
  if (FAILED(hr)) return hr;
  *type = made.Detach();
  return S_OK;
}

HRESULT H264Decoder::SetType(bool output, IMFMediaType* type, bool test_only) {
  if (output && !input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  if (type == nullptr) {
    // The output type depends on the input type: clearing the input clears both.
    if (!test_only) {
      output_.reset();
      if (!output) input_.reset();
    }
    return S_OK;
  }
  VideoFormat format;
  if (const HRESULT hr = ReadVideoFormat(type, &format); FAILED(hr)) return hr;
  if (!(output ? FitsOutput(format) : format.subtype == MFVideoFormat_H264)) return MF_E_INVALIDMEDIATYPE;
  if (!test_only) (output ? output_ : input_) = format;
  return S_OK;
}

bool H264Decoder::FitsOutput(const VideoFormat& format) const {
  const auto [width, height] = stream_size_.value_or(std::pair{input_->width, input_->height});
  // Pictures go out with the coded width as stride; until the first one a type only waits for its stream
  // change, so any stride that holds a row will do.
  const INT32 coded_stride = static_cast<INT32>(DecodedPicture::CodedSize(width));
  const bool stride_fits =
      !format.default_stride || (stream_size_ ? *format.default_stride == coded_stride
                                              : *format.default_stride >= static_cast<INT32>(format.width));
  return format.subtype == MFVideoFormat_NV12 && SameOrCodedSize(format, width, height) && stride_fits;
}

void H264Decoder::DescribeInput(MFT_INPUT_STREAM_INFO* info) const {
  // Any number of bytes a sample, but whole access units.
  info->dwFlags = MFT_INPUT_STREAM_WHOLE_SAMPLES;
}

void H264Decoder::DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const {
  // Windows' decoder in software mode: whole pictures of one fixed size in samples the caller provides.
  info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                  MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE;
  if (output_) info->cbSize = PictureBytes(output_->width, output_->height);
}

HRESULT H264Decoder::HandleMessage(MFT_MESSAGE_TYPE message) {
  switch (message) {
    case MFT_MESSAGE_COMMAND_FLUSH:
      held_.clear();
      draining_ = false;
      return S_OK;
    case MFT_MESSAGE_COMMAND_DRAIN:
      draining_ = true;
      return S_OK;
    case MFT_MESSAGE_SET_D3D_MANAGER:
      // Software mode only.
      return E_NOTIMPL;
    default:
      // Beginning and ending streaming or a stream need nothing of a synchronous decoder: held pictures
      // wait for a drain or a flush.
      return S_OK;
  }
}

HRESULT H264Decoder::ConsumeInput(IMFSample* sample) {
  if (!decoding_) decoding_ = OpenH264Decoding::Create();
  if (!decoding_) return E_OUTOFMEMORY;
  const SampleTiming timing = ReadTiming(sample);
  return ReadSampleBytes(sample, [&](const BYTE* data, DWORD length) {
    if (auto picture = decoding_->Decode(data, length)) {
      held_.push_back(HeldPicture{.picture = std::move(*picture), .timing = timing});
    }
    return S_OK;
  });
}

HRESULT H264Decoder::ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) {
  if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
  if (!OutputReady()) {
    // Answering this ends a drain.
    draining_ = false;
    return MF_E_TRANSFORM_NEED_MORE_INPUT;
  }
  const HeldPicture& held = held_.front();
  const std::pair size{held.picture.width, held.picture.height};
  if (stream_size_ != size) {
    stream_size_ = size;
    output_.reset();
    output.dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
    return MF_E_TRANSFORM_STREAM_CHANGE;
  }
  // The decoder does not provide samples: the caller's sample is required.
  if (output.pSample == nullptr) return E_INVALIDARG;
  if (const HRESULT hr = DeliverBytes(output.pSample, held.picture.nv12, held.timing); FAILED(hr)) return hr;
  held_.pop_front();
  if (OutputReady()) output.dwStatus = MFT_OUTPUT_DATA_BUFFER_INCOMPLETE;
  return S_OK;
}

}  // namespace winsim
