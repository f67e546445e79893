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

  // Keeps the picture the decoder handed out, if it handed one out.
  void take(unsigned char* const (&planes)[3], const SBufferInfo& info) {
    if (info.iBufferStatus != 1) return;
    const auto& buffer = info.UsrData.sSystemBuffer;
    I420Picture next;
    next.width = static_cast<std::uint32_t>(buffer.iWidth);
    next.height = static_cast<std::uint32_t>(buffer.iHeight);
    const std::uint32_t chroma_width = (next.width + 1) / 2;
    const std::uint32_t chroma_height = (next.height + 1) / 2;
    copy_plane(planes[0], buffer.iStride[0], next.width, next.height, next.y);
    copy_plane(planes[1], buffer.iStride[1], chroma_width, chroma_height, next.u);
    copy_plane(planes[2], buffer.iStride[1], chroma_width, chroma_height, next.v);
    picture = std::move(next);
    ++pictures;
  }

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
  // A picture may come with a state that says something went missing before it; it is still the latest.
  engine_->take(planes, info);
  if (state == dsErrorFree) return {};
  return std::unexpected(Error("the OpenH264 decoder reported state " + std::to_string(state)));
}

std::expected<void, Error> PictureDecoder::finish() {
  int remaining = 0;
  engine_->decoder->GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &remaining);
  for (; remaining > 0; --remaining) {
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    if (const DECODING_STATE state = engine_->decoder->FlushFrame(planes, &info); state != dsErrorFree)
      return std::unexpected(Error("flushing the OpenH264 decoder reported state " + std::to_string(state)));
    engine_->take(planes, info);
  }
  return {};
}

const std::optional<I420Picture>& PictureDecoder::last_picture() const {
  return engine_->picture;
}

std::uint64_t PictureDecoder::pictures_decoded() const {
  return engine_->pictures;
}

}  // namespace quorv::host
