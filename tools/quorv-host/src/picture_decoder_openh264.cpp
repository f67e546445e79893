// The picture decoder on OpenH264, where the build has it.

#include <wels/codec_api.h>

#include <cstring>
#include <string>

#include "picture_decoder.h"

namespace quorv::host {
namespace {

// A plane of the decoder's buffer, copied row by row without its padding.
void copy_plane(const unsigned char* source, int stride, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>& plane) {
  plane.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t row = 0; row < height; ++row) {
    std::memcpy(plane.data() + static_cast<std::size_t>(row) * width,
                source + static_cast<std::ptrdiff_t>(row) * stride, width);
  }
}

}  // namespace

struct PictureDecoder::Engine {
  ISVCDecoder* decoder = nullptr;
  std::optional<I420Picture> picture;
  std::uint64_t pictures = 0;

  ~Engine() {
    if (decoder == nullptr) return;
    decoder->Uninitialize();
    WelsDestroyDecoder(decoder);
  }
};

PictureDecoder::PictureDecoder(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
PictureDecoder::PictureDecoder(PictureDecoder&&) noexcept = default;
PictureDecoder& PictureDecoder::operator=(PictureDecoder&&) noexcept = default;
PictureDecoder::~PictureDecoder() = default;

std::expected<PictureDecoder, Error> PictureDecoder::create() {
  auto engine = std::make_unique<Engine>();
  if (WelsCreateDecoder(&engine->decoder) != 0 || engine->decoder == nullptr)
    return std::unexpected(Error("WelsCreateDecoder failed"));
  // The library's own log lines would land between the host's output.
  int quiet = WELS_LOG_QUIET;
  engine->decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
  SDecodingParam parameters{};
  parameters.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (const long result = engine->decoder->Initialize(&parameters); result != 0)
    return std::unexpected(
        Error("initializing the OpenH264 decoder failed (" + std::to_string(result) + ")"));
  return PictureDecoder(std::move(engine));
}

std::expected<void, Error> PictureDecoder::decode(std::span<const std::uint8_t> access_unit) {
  unsigned char* planes[3] = {};
  SBufferInfo info{};
  const DECODING_STATE state = engine_->decoder->DecodeFrameNoDelay(
      access_unit.data(), static_cast<int>(access_unit.size()), planes, &info);
  const auto refused = [&]() -> std::expected<void, Error> {
    if (state == dsErrorFree) return {};
    return std::unexpected(Error("the OpenH264 decoder reported state " + std::to_string(state)));
  };
  // A picture may come with a state that says something went missing before it; it is still the latest.
  if (info.iBufferStatus != 1) return refused();
  const auto& buffer = info.UsrData.sSystemBuffer;
  I420Picture picture;
  picture.width = static_cast<std::uint32_t>(buffer.iWidth);
  picture.height = static_cast<std::uint32_t>(buffer.iHeight);
  const std::uint32_t chroma_width = (picture.width + 1) / 2;
  const std::uint32_t chroma_height = (picture.height + 1) / 2;
  copy_plane(planes[0], buffer.iStride[0], picture.width, picture.height, picture.y);
  copy_plane(planes[1], buffer.iStride[1], chroma_width, chroma_height, picture.u);
  copy_plane(planes[2], buffer.iStride[1], chroma_width, chroma_height, picture.v);
  engine_->picture = std::move(picture);
  ++engine_->pictures;
  return refused();
}

const std::optional<I420Picture>& PictureDecoder::last_picture() const {
  return engine_->picture;
}

std::uint64_t PictureDecoder::pictures_decoded() const {
  return engine_->pictures;
}

}  // namespace quorv::host
