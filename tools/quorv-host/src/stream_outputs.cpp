#include "stream_outputs.h"

#include "i420_picture.h"
#include "output_file.h"
#include "png_writer.h"

namespace quorv::host {

std::expected<StreamOutputs, Error> StreamOutputs::open(const HostOptions& options) {
  StreamOutputs outputs;
  if (options.annex_b_path) {
    auto writer = AnnexBWriter::create(*options.annex_b_path);
    if (!writer) return std::unexpected(writer.error());
    outputs.annex_b_.emplace(std::move(*writer));
  }
  if (options.png_path) {
    auto decoder = PictureDecoder::create();
    if (!decoder) return std::unexpected(decoder.error());
    outputs.decoder_.emplace(std::move(*decoder));
    outputs.png_path_ = options.png_path;
  }
  return outputs;
}

void StreamOutputs::add(const wgc_ipc::FramePacket& packet) {
  if (annex_b_) {
    if (auto written = annex_b_->write(packet); !written) {
      fail(written.error());
      annex_b_.reset();
    }
  }
  // A frame the decoder could not use does not stop it: the next keyframe brings it back.
  if (decoder_) {
    if (auto decoded = decoder_->decode(annex_b_bytes(packet)); !decoded)
      fail(decoded.error().context("decoding frame " + std::to_string(packet.frame_index) + " failed"));
  }
}

void StreamOutputs::finish() {
  if (!png_path_ || !decoder_) return;
  // The last picture of a stream may still sit in the decoder's reordering buffer.
  if (auto flushed = decoder_->finish(); !flushed) fail(flushed.error());
  const auto& picture = decoder_->last_picture();
  if (!picture) return fail(Error("no picture was decoded for " + *png_path_));
  const auto png = encode_png(picture->width, picture->height, i420_to_rgb(*picture));
  if (auto written = write_whole_file(*png_path_, png); !written) fail(written.error());
}

void StreamOutputs::fail(const Error& error) {
  if (!error_) error_ = error.chain();
}

}  // namespace quorv::host
