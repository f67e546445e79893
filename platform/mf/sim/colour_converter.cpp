#include "colour_converter.h"

#include <cstdlib>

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

void ColourConverter::DescribeInput(MFT_INPUT_STREAM_INFO* info) const {
  info->dwFlags = kWholePictures;
  if (input_) info->cbSize = static_cast<DWORD>(std::abs(InputStride())) * input_->height;
}

void ColourConverter::DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const {
  info->dwFlags = kWholePictures;
  if (output_) info->cbSize = OutputSize();
}

HRESULT ColourConverter::OfferType(bool output, DWORD index, IMFMediaType** type) {
  if (index > 0) return MF_E_NO_MORE_TYPES;
  return MakeVideoType(output ? Offer(MFVideoFormat_NV12, input_) : Offer(MFVideoFormat_RGB32, output_), {},
                       type);
}

HRESULT ColourConverter::SetType(bool output, IMFMediaType* type, bool test_only) {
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

HRESULT ColourConverter::HandleMessage(MFT_MESSAGE_TYPE message) {
  // A converter holds at most the picture that waits for ProcessOutput: draining leaves it there, only a
  // flush drops it. The other messages need nothing of a software converter.
  if (message == MFT_MESSAGE_COMMAND_FLUSH) pending_.reset();
  return S_OK;
}

HRESULT ColourConverter::ConsumeInput(IMFSample* sample) {
  Picture picture{.nv12 = std::vector<BYTE>(OutputSize()), .timing = ReadTiming(sample)};
  const std::ptrdiff_t stride = InputStride();
  const std::size_t row_bytes = std::size_t{input_->width} * 4;
  const std::size_t needed = static_cast<std::size_t>(std::abs(stride)) * (input_->height - 1) + row_bytes;
  const HRESULT hr = ReadSampleBytes(sample, [&](const BYTE* data, DWORD length) {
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

HRESULT ColourConverter::ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) {
  if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
  if (!pending_) return MF_E_TRANSFORM_NEED_MORE_INPUT;
  // The converter does not provide samples: the caller's sample is required.
  if (output.pSample == nullptr) return E_INVALIDARG;
  if (const HRESULT hr = DeliverBytes(output.pSample, pending_->nv12, pending_->timing); FAILED(hr))
    return hr;
  pending_.reset();
  return S_OK;
}

}  // namespace winsim
