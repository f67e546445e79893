#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "common/error.h"
#include "i420_picture.h"
#include "wgc_ipc/codec.h"

namespace quorv::host {

// Decodes the received stream (H.264, H.265 or AV1) and keeps its latest picture, for --png. Builds
// without a software decoder have this class too, and create() says that it is missing.
class PictureDecoder {
 public:
  static std::expected<PictureDecoder, Error> create(wgc_ipc::Codec codec);

  PictureDecoder(PictureDecoder&&) noexcept;
  PictureDecoder& operator=(PictureDecoder&&) noexcept;
  ~PictureDecoder();

  // Decodes one frame as its elementary stream holds it: an Annex B access unit (sequence headers
  // included, when the frame has them) or an AV1 temporal unit.
  std::expected<void, Error> decode(std::span<const std::uint8_t> frame);
  // Takes out the pictures the decoder still holds for reordering once the stream has ended.
  std::expected<void, Error> finish();
  const std::optional<I420Picture>& last_picture() const;
  // Pictures that came out of the decoder so far.
  std::uint64_t pictures_decoded() const;

 private:
  struct Engine;
  explicit PictureDecoder(std::unique_ptr<Engine> engine);
  std::unique_ptr<Engine> engine_;
};

}  // namespace quorv::host
