#include "openh264_decoding.h"

#include <wels/codec_api.h>

#include <cstring>

namespace winsim {
namespace {

constexpr BYTE kBlackLuma = 16;
constexpr BYTE kNeutralChroma = 128;

}  // namespace

std::unique_ptr<OpenH264Decoding> OpenH264Decoding::Create() {
  ISVCDecoder* decoder = nullptr;
  if (WelsCreateDecoder(&decoder) != 0 || decoder == nullptr) return nullptr;
  std::unique_ptr<OpenH264Decoding> decoding(new OpenH264Decoding(decoder));
  int quiet = WELS_LOG_QUIET;
  decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
  SDecodingParam parameters{};
  parameters.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (decoder->Initialize(&parameters) != 0) return nullptr;
  return decoding;
}

OpenH264Decoding::~OpenH264Decoding() {
  decoder_->Uninitialize();
  WelsDestroyDecoder(decoder_);
}

std::optional<DecodedPicture> OpenH264Decoding::Decode(const BYTE* data, DWORD length) {
  unsigned char* planes[3] = {};
  SBufferInfo info{};
  decoder_->DecodeFrameNoDelay(data, static_cast<int>(length), planes, &info);
  if (info.iBufferStatus != 1) return std::nullopt;
  const SSysMEMBuffer& buffer = info.UsrData.sSystemBuffer;
  DecodedPicture picture;
  picture.width = static_cast<UINT32>(buffer.iWidth);
  picture.height = static_cast<UINT32>(buffer.iHeight);
  const std::size_t stride = picture.coded_width();
  const std::size_t rows = picture.coded_height();
  picture.nv12.assign(stride * rows, kBlackLuma);
  picture.nv12.resize(stride * rows * 3 / 2, kNeutralChroma);
  for (UINT32 row = 0; row < picture.height; ++row) {
    std::memcpy(picture.nv12.data() + row * stride, planes[0] + std::ptrdiff_t{buffer.iStride[0]} * row,
                picture.width);
  }
  BYTE* chroma = picture.nv12.data() + stride * rows;
  for (UINT32 row = 0; row < (picture.height + 1) / 2; ++row) {
    const BYTE* u = planes[1] + std::ptrdiff_t{buffer.iStride[1]} * row;
    const BYTE* v = planes[2] + std::ptrdiff_t{buffer.iStride[1]} * row;
    BYTE* line = chroma + row * stride;
    for (UINT32 column = 0; column < (picture.width + 1) / 2; ++column) {
      line[2 * column] = u[column];
      line[2 * column + 1] = v[column];
    }
  }
  return picture;
}

}  // namespace winsim
