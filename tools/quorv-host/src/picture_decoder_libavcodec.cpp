// The picture decoder on libavcodec, where the build has it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <string>

#include "picture_decoder.h"

namespace quorv::host {
namespace {

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// libavcodec's own AV1 decoder only drives hardware; the software ones are separate libraries.
const AVCodec* find_decoder(wgc_ipc::Codec codec) {
  switch (codec) {
    case wgc_ipc::Codec::H264:
      return avcodec_find_decoder(AV_CODEC_ID_H264);
    case wgc_ipc::Codec::H265:
      return avcodec_find_decoder(AV_CODEC_ID_HEVC);
    case wgc_ipc::Codec::AV1:
      for (const char* name : {"libdav1d", "libaom-av1"}) {
        if (const AVCodec* decoder = avcodec_find_decoder_by_name(name)) return decoder;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

// A plane copied row by row without its padding; 10-bit samples (in 16-bit words) keep their top 8 bits,
// rounded.
void copy_plane(const AVFrame& frame, int plane, std::uint32_t width, std::uint32_t height, bool ten_bit,
                std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint8_t* source = frame.data[plane] + static_cast<std::ptrdiff_t>(row) * frame.linesize[plane];
    std::uint8_t* target = out.data() + static_cast<std::size_t>(row) * width;
    if (!ten_bit) {
      std::memcpy(target, source, width);
      continue;
    }
    for (std::uint32_t column = 0; column < width; ++column) {
      std::uint16_t sample;
      std::memcpy(&sample, source + 2 * column, 2);
      target[column] = static_cast<std::uint8_t>(std::min<unsigned>((sample + 2u) >> 2, 255u));
    }
  }
}

}  // namespace

struct PictureDecoder::Engine {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::optional<I420Picture> picture;
  std::uint64_t pictures = 0;

  ~Engine() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }

  std::expected<void, Error> keep_frame() {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const bool ten_bit = format == AV_PIX_FMT_YUV420P10LE;
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P && !ten_bit) {
      const char* name = av_get_pix_fmt_name(format);
      return std::unexpected(Error(std::string("the decoder gave pictures in ") +
                                   (name ? name : "an unknown format") +
                                   ", which PNG output does not convert"));
    }
    I420Picture next;
    next.width = static_cast<std::uint32_t>(frame->width);
    next.height = static_cast<std::uint32_t>(frame->height);
    next.matrix = frame->colorspace == AVCOL_SPC_BT2020_NCL ? YuvMatrix::Bt2020 : YuvMatrix::Bt709;
    const std::uint32_t chroma_width = (next.width + 1) / 2;
    const std::uint32_t chroma_height = (next.height + 1) / 2;
    copy_plane(*frame, 0, next.width, next.height, ten_bit, next.y);
    copy_plane(*frame, 1, chroma_width, chroma_height, ten_bit, next.u);
    copy_plane(*frame, 2, chroma_width, chroma_height, ten_bit, next.v);
    picture = std::move(next);
    ++pictures;
    return {};
  }

  // Takes every picture the decoder has ready; at the end of the stream EOF is the normal answer.
  std::expected<void, Error> receive_pictures() {
    while (true) {
      const int result = avcodec_receive_frame(context, frame);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return {};
      if (result < 0) return std::unexpected(Error("decoding failed: " + av_error_text(result)));
      auto kept = keep_frame();
      av_frame_unref(frame);
      if (!kept) return kept;
    }
  }
};

PictureDecoder::PictureDecoder(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
PictureDecoder::PictureDecoder(PictureDecoder&&) noexcept = default;
PictureDecoder& PictureDecoder::operator=(PictureDecoder&&) noexcept = default;
PictureDecoder::~PictureDecoder() = default;

std::expected<PictureDecoder, Error> PictureDecoder::create(wgc_ipc::Codec codec) {
  const std::string name = wgc_ipc::codec_display_name(codec);
  // The library's own log lines would land between the host's output.
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* decoder = find_decoder(codec);
  if (decoder == nullptr) return std::unexpected(Error("this build has no software " + name + " decoder"));
  auto engine = std::make_unique<Engine>();
  engine->context = avcodec_alloc_context3(decoder);
  engine->packet = av_packet_alloc();
  engine->frame = av_frame_alloc();
  if (engine->context == nullptr || engine->packet == nullptr || engine->frame == nullptr)
    return std::unexpected(Error("out of memory for the " + name + " decoder"));
  // A damaged frame is an error the summary shows, not a picture quietly patched up.
  engine->context->err_recognition |= AV_EF_EXPLODE;
  if (const int result = avcodec_open2(engine->context, decoder, nullptr); result < 0)
    return std::unexpected(Error("opening the " + name + " decoder failed: " + av_error_text(result)));
  return PictureDecoder(std::move(engine));
}

std::expected<void, Error> PictureDecoder::decode(std::span<const std::uint8_t> frame) {
  if (frame.empty()) return {};
  AVPacket* packet = engine_->packet;
  if (const int result = av_new_packet(packet, static_cast<int>(frame.size())); result < 0)
    return std::unexpected(Error("no packet for the decoder: " + av_error_text(result)));
  std::memcpy(packet->data, frame.data(), frame.size());
  const int sent = avcodec_send_packet(engine_->context, packet);
  av_packet_unref(packet);
  // A decoder that is full still hands out what it has; the frame is lost only when it refuses it.
  auto received = engine_->receive_pictures();
  if (sent < 0) return std::unexpected(Error("the decoder refused the frame: " + av_error_text(sent)));
  return received;
}

std::expected<void, Error> PictureDecoder::finish() {
  if (const int result = avcodec_send_packet(engine_->context, nullptr); result < 0 && result != AVERROR_EOF)
    return std::unexpected(Error("draining the decoder failed: " + av_error_text(result)));
  return engine_->receive_pictures();
}

const std::optional<I420Picture>& PictureDecoder::last_picture() const {
  return engine_->picture;
}

std::uint64_t PictureDecoder::pictures_decoded() const {
  return engine_->pictures;
}

}  // namespace quorv::host
