/*
 * Pulls the visible NV12 picture out of each sample for the --out file and the --png file.
 * SamplePictures::open checks the type through Nv12Layout::of and creates the output file when
 * --out is set; add locks each sample's contiguous buffer, crops it with visible_nv12, appends it
 * to that file and keeps it as the last picture; finish, after the samples, converts that last
 * picture to I420 and then RGB and writes the PNG. With neither path set, the type goes unchecked
 * and add and finish do nothing.
 */
#include "sample_pictures.h"

#include <algorithm>

#include "com_call.h"
#include "i420_picture.h"
#include "png_writer.h"

namespace quorv::frame_server {
namespace {

using Microsoft::WRL::ComPtr;

// Halves rounding up, the chroma count for an odd dimension: 5 gives 3, 360 gives 180.
std::uint32_t half_up(std::uint32_t value) {
  return value / 2 + value % 2;
}

// Unlocks a locked buffer when it goes.
class BufferLock {
 public:
  explicit BufferLock(IMFMediaBuffer* buffer) : buffer_(buffer) {}
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;
  ~BufferLock() {
    // Unlocks only after a successful Lock, so a failed lock leaves the buffer alone on
    // destruction.
    if (locked_) buffer_->Unlock();
  }
  std::expected<std::span<const std::uint8_t>, Error> lock() {
    BYTE* data = nullptr;
    DWORD length = 0;
    if (auto got = check_com(buffer_->Lock(&data, nullptr, &length), "IMFMediaBuffer::Lock"); !got)
      return std::unexpected(std::move(got.error()));
    locked_ = true;
    // The span points into the locked buffer and stays valid only while this BufferLock lives.
    return std::span<const std::uint8_t>(data, length);
  }

 private:
  IMFMediaBuffer* buffer_;
  bool locked_ = false;
};

// The packed NV12 picture as the host's PNG writer takes it: planar, with the chroma pairs apart.
host::I420Picture to_i420(std::span<const std::uint8_t> nv12, Size size) {
  // For 640x360 this is 230400 luma bytes, then 320*180 = 57600 chroma pairs.
  const std::size_t luma = static_cast<std::size_t>(size.width) * size.height;
  const std::size_t chroma = static_cast<std::size_t>(half_up(size.width)) * half_up(size.height);
  host::I420Picture picture{
      size.width, size.height, {nv12.begin(), nv12.begin() + static_cast<std::ptrdiff_t>(luma)}, {}, {}};
  picture.u.reserve(chroma);
  picture.v.reserve(chroma);
  // Each NV12 chroma pair holds U then V, so even offsets after the luma go to u and odd ones to
  // v.
  for (std::size_t i = 0; i < chroma; ++i) {
    picture.u.push_back(nv12[luma + 2 * i]);
    picture.v.push_back(nv12[luma + 2 * i + 1]);
  }
  return picture;
}

}  // namespace

std::expected<Nv12Layout, Error> Nv12Layout::of(const MediaTypeDescription& type) {
  if (type.subtype != "NV12" || !type.frame_size)
    return std::unexpected(Error("pictures are written from NV12 types with a frame size only, not type " +
                                 std::to_string(type.index)));
  // Without an aperture the whole frame is visible.
  const Size visible = type.aperture.value_or(*type.frame_size);
  // An aperture larger than the frame would make visible_nv12 read past its rows.
  if (visible.width > type.frame_size->width || visible.height > type.frame_size->height)
    return std::unexpected(Error("type " + std::to_string(type.index) + " shows more than its frame holds"));
  return Nv12Layout{*type.frame_size, visible};
}

std::expected<std::vector<std::uint8_t>, Error> visible_nv12(std::span<const std::uint8_t> sample_bytes,
                                                             const Nv12Layout& layout) {
  // Rows are taken to be exactly the frame width apart, with no padding.
  const std::size_t stride = layout.frame.width;
  const std::size_t chroma_at = stride * layout.frame.height;
  // For a 640x368 frame the chroma starts at 640*368 = 235520 and 184 chroma rows of 640 bytes
  // follow, so 353280 bytes are needed, the type's sample size in the tests.
  const std::size_t needed = chroma_at + stride * half_up(layout.frame.height);
  if (sample_bytes.size() < needed) {
    return std::unexpected(Error("a sample of " + std::to_string(sample_bytes.size()) +
                                 " bytes is short of its " + std::to_string(layout.frame.width) + "x" +
                                 std::to_string(layout.frame.height) + " NV12 frame (" +
                                 std::to_string(needed) + " bytes)"));
  }
  std::vector<std::uint8_t> picture;
  const auto copy_rows = [&](std::size_t from, std::uint32_t rows, std::size_t row_bytes) {
    for (std::uint32_t row = 0; row < rows; ++row) {
      const auto begin = sample_bytes.begin() + static_cast<std::ptrdiff_t>(from + row * stride);
      picture.insert(picture.end(), begin, begin + static_cast<std::ptrdiff_t>(row_bytes));
    }
  };
  // For a 640x360 visible area: 360 luma rows of 640 bytes, then 180 chroma rows of 2*320 = 640
  // bytes from chroma_at, 345600 bytes in all.
  copy_rows(0, layout.visible.height, layout.visible.width);
  copy_rows(chroma_at, half_up(layout.visible.height),
            2 * static_cast<std::size_t>(half_up(layout.visible.width)));
  return picture;
}

std::expected<SamplePictures, Error> SamplePictures::open(const FrameServerOptions& options,
                                                          const MediaTypeDescription& type) {
  // With neither path there is nothing to write, so any type is accepted and the layout stays
  // empty.
  if (!options.out_path && !options.png_path) return SamplePictures({}, std::nullopt, std::nullopt);
  auto layout = Nv12Layout::of(type);
  if (!layout) return std::unexpected(std::move(layout.error()));
  std::optional<host::OutputFile> out;
  if (options.out_path) {
    auto file = host::OutputFile::create(*options.out_path);
    if (!file) return std::unexpected(std::move(file.error()));
    out.emplace(std::move(*file));
  }
  return SamplePictures(*layout, std::move(out), options.png_path);
}

std::expected<void, Error> SamplePictures::add(IMFSample* sample) {
  if (!out_ && !png_path_) return {};
  ComPtr<IMFMediaBuffer> buffer;
  if (auto got = check_com(sample->ConvertToContiguousBuffer(buffer.ReleaseAndGetAddressOf()),
                           "IMFSample::ConvertToContiguousBuffer");
      !got) {
    return got;
  }
  BufferLock lock(buffer.Get());
  auto bytes = lock.lock();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto picture = visible_nv12(*bytes, layout_);
  if (!picture) return std::unexpected(std::move(picture.error()));
  if (out_) {
    // The picture reaches the --out file before it becomes the last one.
    if (auto written = out_->write(*picture); !written) return written;
  }
  // Only the newest picture is kept; each sample replaces the one before.
  last_ = std::move(*picture);
  return {};
}

std::expected<void, Error> SamplePictures::finish() {
  if (!png_path_) return {};
  // A PNG was asked for but add never completed for any sample.
  if (last_.empty()) return std::unexpected(Error("no sample arrived for " + *png_path_));
  // last_ is already cropped and packed, so it is read with the visible size, not the frame size.
  const auto picture = to_i420(last_, layout_.visible);
  return host::write_whole_file(*png_path_,
                                host::encode_png(picture.width, picture.height, host::i420_to_rgb(picture)));
}

}  // namespace quorv::frame_server
