#include "colour_converter.h"

#include <cstdlib>
#include <cstring>

#include "rgb32_to_nv12.h"

namespace winsim {

namespace {

constexpr DWORD kWholePictures = MFT_OUTPUT_STREAM_WHOLE_SAMPLES |
                                 MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                                 MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE;

// The type offered for one side before the other is set carries only the format; after, the other
// side's size and rate too.
VideoFormat Offer(const GUID& subtype, const std::optional<VideoFormat>& other) {
  VideoFormat offer;
  offer.subtype = subtype;
  if (other) {
    offer.width = other->width;
    offer.height = other->height;
    offer.rate_numerator = other->rate_numerator;
    offer.rate_denominator = other->rate_denominator;
    offer.interlace = MFVideoInterlace_Progressive;
  }
  return offer;
}

}  // namespace

std::ptrdiff_t ColourConverter::InputStride() const {
  return input_->default_stride ? *input_->default_stride : static_cast<std::ptrdiff_t>(input_->width) * 4;
}

DWORD ColourConverter::OutputStride() const {
  return output_->default_stride ? static_cast<DWORD>(*output_->default_stride) : output_->width;
}

DWORD ColourConverter::OutputSize() const {
  return OutputStride() * output_->height * 3 / 2;
}

HRESULT ColourConverter::GetInputStreamInfo(DWORD dwInputStreamID, MFT_INPUT_STREAM_INFO* pStreamInfo) {
  if (const HRESULT hr = EnterStream("IMFTransform::GetInputStreamInfo", dwInputStreamID); hr != S_OK)
    return hr;
  if (pStreamInfo == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *pStreamInfo = MFT_INPUT_STREAM_INFO{};
  pStreamInfo->dwFlags = kWholePictures;
  if (input_) pStreamInfo->cbSize = static_cast<DWORD>(std::abs(InputStride())) * input_->height;
  return S_OK;
}

HRESULT ColourConverter::GetOutputStreamInfo(DWORD dwOutputStreamID, MFT_OUTPUT_STREAM_INFO* pStreamInfo) {
  if (const HRESULT hr = EnterStream("IMFTransform::GetOutputStreamInfo", dwOutputStreamID); hr != S_OK)
    return hr;
  if (pStreamInfo == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *pStreamInfo = MFT_OUTPUT_STREAM_INFO{};
  pStreamInfo->dwFlags = kWholePictures;
  if (output_) pStreamInfo->cbSize = OutputSize();
  return S_OK;
}

HRESULT ColourConverter::GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                               IMFMediaType** ppType) {
  if (const HRESULT hr = EnterStream("IMFTransform::GetInputAvailableType", dwInputStreamID); hr != S_OK)
    return hr;
  if (ppType == nullptr) return E_POINTER;
  if (dwTypeIndex > 0) return MF_E_NO_MORE_TYPES;
  std::lock_guard lock(mutex_);
  return MakeVideoType(Offer(MFVideoFormat_RGB32, output_), {}, ppType);
}

HRESULT ColourConverter::GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                IMFMediaType** ppType) {
  if (const HRESULT hr = EnterStream("IMFTransform::GetOutputAvailableType", dwOutputStreamID); hr != S_OK)
    return hr;
  if (ppType == nullptr) return E_POINTER;
  if (dwTypeIndex > 0) return MF_E_NO_MORE_TYPES;
  std::lock_guard lock(mutex_);
  return MakeVideoType(Offer(MFVideoFormat_NV12, input_), {}, ppType);
}

HRESULT ColourConverter::SetInputType(DWORD dwInputStreamID, IMFMediaType* pType, DWORD dwFlags) {
  if (const HRESULT hr = EnterStream("IMFTransform::SetInputType", dwInputStreamID); hr != S_OK) return hr;
  return SetType(false, pType, dwFlags);
}

HRESULT ColourConverter::SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType, DWORD dwFlags) {
  if (const HRESULT hr = EnterStream("IMFTransform::SetOutputType", dwOutputStreamID); hr != S_OK) return hr;
  return SetType(true, pType, dwFlags);
}

HRESULT ColourConverter::SetType(bool output, IMFMediaType* type, DWORD flags) {
  if ((flags & ~DWORD{MFT_SET_TYPE_TEST_ONLY}) != 0) return E_INVALIDARG;
  const bool test_only = (flags & MFT_SET_TYPE_TEST_ONLY) != 0;
  std::lock_guard lock(mutex_);
  std::optional<VideoFormat>& side = output ? output_ : input_;
  const std::optional<VideoFormat>& other = output ? input_ : output_;
  if (type == nullptr) {
    // Clearing a type drops the picture that was converted for it.
    if (!test_only) {
      side.reset();
      pending_.reset();
    }
    return S_OK;
  }
  VideoFormat format;
  if (const HRESULT hr = ReadVideoFormat(type, &format); FAILED(hr)) return hr;
  const GUID& expected = output ? MFVideoFormat_NV12 : MFVideoFormat_RGB32;
  const std::int64_t min_stride = output ? std::int64_t{format.width} : std::int64_t{format.width} * 4;
  // NV12's chroma covers 2x2 pixels: odd sizes have no NV12 picture of the same size.
  if (format.subtype != expected || format.width % 2 != 0 || format.height % 2 != 0 ||
      (format.default_stride && std::abs(std::int64_t{*format.default_stride}) < min_stride) ||
      (output && format.default_stride && *format.default_stride < 0) ||
      (other && !other->same_picture(format))) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (!test_only) side = format;
  return S_OK;
}

HRESULT ColourConverter::CurrentType(bool output, IMFMediaType** type) {
  std::lock_guard lock(mutex_);
  const std::optional<VideoFormat>& side = output ? output_ : input_;
  if (!side) return MF_E_TRANSFORM_TYPE_NOT_SET;
  return MakeVideoType(*side, {}, type);
}

HRESULT ColourConverter::GetInputStatus(DWORD dwInputStreamID, DWORD* pdwFlags) {
  if (const HRESULT hr = EnterStream("IMFTransform::GetInputStatus", dwInputStreamID); hr != S_OK) return hr;
  if (pdwFlags == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  *pdwFlags = pending_ ? DWORD{0} : DWORD{MFT_INPUT_STATUS_ACCEPT_DATA};
  return S_OK;
}

HRESULT ColourConverter::GetOutputStatus(DWORD* pdwFlags) {
  if (const HRESULT scripted = Enter("IMFTransform::GetOutputStatus"); scripted != S_OK) return scripted;
  if (pdwFlags == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  *pdwFlags = pending_ ? DWORD{MFT_OUTPUT_STATUS_SAMPLE_READY} : DWORD{0};
  return S_OK;
}

HRESULT ColourConverter::ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) {
  if (const HRESULT scripted = Enter("IMFTransform::ProcessMessage"); scripted != S_OK) return scripted;
  static_cast<void>(ulParam);
  std::lock_guard lock(mutex_);
  // A converter holds at most the picture that waits for ProcessOutput: draining leaves it there, only a
  // flush drops it. The other messages need nothing of a software converter.
  if (eMessage == MFT_MESSAGE_COMMAND_FLUSH) pending_.reset();
  return S_OK;
}

HRESULT ColourConverter::ProcessInput(DWORD dwInputStreamID, IMFSample* pSample, DWORD dwFlags) {
  if (const HRESULT hr = EnterStream("IMFTransform::ProcessInput", dwInputStreamID); hr != S_OK) return hr;
  if (pSample == nullptr) return E_POINTER;
  if (dwFlags != 0) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  if (pending_) return MF_E_NOTACCEPTING;
  Picture picture{.nv12 = std::vector<BYTE>(OutputSize()), .timing = ReadTiming(pSample)};
  const std::ptrdiff_t stride = InputStride();
  const std::size_t row_bytes = std::size_t{input_->width} * 4;
  const std::size_t needed = static_cast<std::size_t>(std::abs(stride)) * (input_->height - 1) + row_bytes;
  const HRESULT hr = ReadSampleBytes(pSample, [&](const BYTE* data, DWORD length) {
    if (length < needed) return MF_E_BUFFERTOOSMALL;
    // A bottom-up picture starts with its last row.
    const BYTE* first_row =
        stride >= 0 ? data : data + static_cast<std::size_t>(-stride) * (input_->height - 1);
    ConvertRgb32ToNv12(first_row, stride, input_->width, input_->height, picture.nv12.data(), OutputStride());
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  pending_ = std::move(picture);
  return S_OK;
}

HRESULT ColourConverter::ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                       MFT_OUTPUT_DATA_BUFFER* pOutputSamples, DWORD* pdwStatus) {
  if (const HRESULT scripted = Enter("IMFTransform::ProcessOutput"); scripted != S_OK) return scripted;
  static_cast<void>(dwFlags);
  if (cOutputBufferCount != 1 || pOutputSamples == nullptr) return E_INVALIDARG;
  if (pdwStatus == nullptr) return E_POINTER;
  *pdwStatus = 0;
  pOutputSamples[0].dwStatus = 0;
  std::lock_guard lock(mutex_);
  if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  if (!pending_) return MF_E_TRANSFORM_NEED_MORE_INPUT;
  // The converter does not provide samples: the caller's sample is required.
  IMFSample* sample = pOutputSamples[0].pSample;
  if (sample == nullptr) return E_INVALIDARG;
  const std::vector<BYTE>& nv12 = pending_->nv12;
  HRESULT hr = FillSample(sample, static_cast<DWORD>(nv12.size()),
                          [&](BYTE* data) { std::memcpy(data, nv12.data(), nv12.size()); });
  if (SUCCEEDED(hr)) hr = WriteTiming(sample, pending_->timing);
  if (FAILED(hr)) return hr;
  pending_.reset();
  return S_OK;
}

}  // namespace winsim
