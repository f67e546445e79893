// The picture decoder of builds without libavcodec (the Windows build): --png is refused up front.

#include "picture_decoder.h"

namespace quorv::host {

struct PictureDecoder::Engine {
  std::optional<I420Picture> picture;
  std::uint64_t pictures = 0;
};

PictureDecoder::PictureDecoder(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
PictureDecoder::PictureDecoder(PictureDecoder&&) noexcept = default;
PictureDecoder& PictureDecoder::operator=(PictureDecoder&&) noexcept = default;
PictureDecoder::~PictureDecoder() = default;

std::expected<PictureDecoder, Error> PictureDecoder::create(wgc_ipc::Codec) {
  return std::unexpected(Error("PNG output needs a software video decoder, which this build lacks"));
}

std::expected<void, Error> PictureDecoder::decode(std::span<const std::uint8_t>) {
  return std::unexpected(Error("PNG output needs a software video decoder, which this build lacks"));
}

std::expected<void, Error> PictureDecoder::finish() {
  return std::unexpected(Error("PNG output needs a software video decoder, which this build lacks"));
}

const std::optional<I420Picture>& PictureDecoder::last_picture() const {
  return engine_->picture;
}

std::uint64_t PictureDecoder::pictures_decoded() const {
  return engine_->pictures;
}

}  // namespace quorv::host
