#include "stream_outputs.h"

#include "i420_picture.h"
#include "output_file.h"
#include "png_writer.h"

namespace quorv::host {

std::expected<StreamOutputs, Error> StreamOutputs::open(const HostOptions& options,
                                                        const StreamFormat& format) {
  StreamOutputs outputs;
  outputs.codec_ = format.codec;
  if (options.stream_path) {
    auto writer = ElementaryStreamWriter::create(with_stream_extension(*options.stream_path, format.codec),
                                                 format.codec);
    if (!writer) return std::unexpected(writer.error());
    outputs.stream_file_ = writer->path();
    outputs.stream_writer_.emplace(std::move(*writer));
  }
  if (options.png_path) {
    auto decoder = PictureDecoder::create(format.codec);
    if (!decoder) return std::unexpected(decoder.error());
    outputs.decoder_.emplace(std::move(*decoder));
    outputs.png_path_ = options.png_path;
  }
  return outputs;
}

void StreamOutputs::add(const wgc_ipc::FramePacket& packet) {
  if (stream_writer_) {
    if (auto written = stream_writer_->write(packet); !written) {
      fail(written.error());
      stream_writer_.reset();
    }
  }
  // A frame the decoder could not use does not stop it: the next keyframe brings it back.
  if (decoder_) {
    const auto failed = [&](const Error& error) {
      fail(error.context("decoding frame " + std::to_string(packet.frame_index) + " failed"));
    };
    auto bytes = elementary_stream_bytes(codec_, packet);
    if (!bytes) return failed(bytes.error());
    if (auto decoded = decoder_->decode(*bytes); !decoded) failed(decoded.error());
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
