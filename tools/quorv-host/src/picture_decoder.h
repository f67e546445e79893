#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "common/error.h"
#include "i420_picture.h"

namespace quorv::host {

// Decodes the received H.264 stream and keeps its latest picture, for --png. Builds without a software
// H.264 decoder have this class too, and create() says that it is missing.
class PictureDecoder {
 public:
  static std::expected<PictureDecoder, Error> create();

  PictureDecoder(PictureDecoder&&) noexcept;
  PictureDecoder& operator=(PictureDecoder&&) noexcept;
  ~PictureDecoder();

  // Decodes one Annex B access unit (sequence headers included, when the frame has them).
  std::expected<void, Error> decode(std::span<const std::uint8_t> access_unit);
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
