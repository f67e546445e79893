#pragma once

#include <platform/mf.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "frame_server_options.h"
#include "media_type_list.h"
#include "output_file.h"

namespace quorv::frame_server {

// Where the visible picture sits in a sample of an NV12 type: the frame's rows are `frame.width` bytes
// apart and the chroma plane follows `frame.height` luma rows; the visible area is the top left.
struct Nv12Layout {
  Size frame;
  Size visible;

  // The type's frame size and minimum display aperture; without an aperture the whole frame shows.
  static std::expected<Nv12Layout, Error> of(const MediaTypeDescription& type);
};

// The visible picture alone, rows packed: width x height luma bytes, then the interleaved chroma rows of
// the halved size rounded up.
std::expected<std::vector<std::uint8_t>, Error> visible_nv12(std::span<const std::uint8_t> sample_bytes,
                                                             const Nv12Layout& layout);

// What the frame server keeps of the samples it receives: every picture into --out, the last one for
// --png.
class SamplePictures {
 public:
  static std::expected<SamplePictures, Error> open(const FrameServerOptions& options,
                                                   const MediaTypeDescription& type);

  std::expected<void, Error> add(IMFSample* sample);
  // Saves the last picture as PNG, when asked for.
  std::expected<void, Error> finish();

 private:
  SamplePictures(Nv12Layout layout, std::optional<host::OutputFile> out, std::optional<std::string> png_path)
      : layout_(layout), out_(std::move(out)), png_path_(std::move(png_path)) {}

  Nv12Layout layout_;
  std::optional<host::OutputFile> out_;
  std::optional<std::string> png_path_;
  std::vector<std::uint8_t> last_;
};

}  // namespace quorv::frame_server
