#include "windows_virtual_camera_source/stream_connection.h"

#include <platform/mf.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/system_error.h"
#include "windows_d3d11va_decoder/software_h264_decoder.h"
#include "windows_virtual_camera_source/encoded_stream.h"

namespace quorv::vcam {
namespace {

// Whether the worker should go on with this connection.
bool still_running(StreamState& stream) {
  const std::lock_guard lock(stream.mutex);
  return stream.state == MF_STREAM_STATE_RUNNING && !stream.closed;
}

// Reads block until the host writes; a pipe closed before the last byte fails the read. Each read is
// announced in the stream state, so that a stop or the stream's end cancels it: true when every byte came,
// false when the stream stopped running first.
std::expected<bool, Error> read_exact(StreamState& stream, HANDLE pipe, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    {
      const std::lock_guard lock(stream.mutex);
      if (stream.state != MF_STREAM_STATE_RUNNING || stream.closed) return false;
      stream.reading_pipe = pipe;
    }
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
    DWORD read = 0;
    const BOOL succeeded = ReadFile(pipe, bytes.data(), wanted, &read, nullptr);
    const DWORD error = succeeded ? ERROR_SUCCESS : GetLastError();
    {
      const std::lock_guard lock(stream.mutex);
      stream.reading_pipe = nullptr;
    }
    if (!succeeded) {
      if (error == ERROR_OPERATION_ABORTED && !still_running(stream)) return false;
      return std::unexpected(win32_error(error));
    }
    if (read == 0) return std::unexpected(Error("redirected camera pipe ended"));
    bytes = bytes.subspan(read);
  }
  return true;
}

// The worker reports nothing to the frame server; a refused stream header goes to the debugger, where
// whoever wrote the host can see why the camera keeps dropping the connection.
void report_refused_header(const Error& error) {
  if (const auto line =
          to_wide("quorv_media_device_vcam: encoded-stream connection closed: " + error.chain() + "\n"))
    OutputDebugStringW(line->c_str());
}

class StreamSink final : public decode::PictureSink {
 public:
  explicit StreamSink(StreamState& stream) : stream_(stream) {}
  std::expected<void, Error> deliver(IMFSample* sample, LONGLONG time, LONGLONG duration) override {
    return deliver_sample(stream_, sample, time, duration);
  }

 private:
  StreamState& stream_;
};

}  // namespace

std::expected<void, Error> serve_connection(StreamState& stream, HANDLE pipe,
                                            const std::shared_ptr<const D3D11DeviceBundle>&) {
  std::array<std::uint8_t, kEncodedStreamHeaderSize> header_bytes{};
  if (auto read = read_exact(stream, pipe, header_bytes); !read || !*read)
    return read ? std::expected<void, Error>() : std::unexpected(std::move(read.error()));
  const auto header = parse_encoded_stream_header(header_bytes);
  if (!header) {
    report_refused_header(header.error());
    return std::unexpected(header.error());
  }

  StreamSink sink(stream);
  decode::DeliveryContext context{MFGetSystemTime(), std::nullopt, sink};
  std::unique_ptr<decode::SoftwareH264Decoder> decoder;
  std::vector<std::uint8_t> access_unit;
  for (;;) {
    if (!still_running(stream)) return {};
    std::array<std::uint8_t, kAccessUnitHeaderSize> unit_bytes{};
    if (auto read = read_exact(stream, pipe, unit_bytes); !read || !*read)
      return read ? std::expected<void, Error>() : std::unexpected(std::move(read.error()));
    const auto unit = parse_access_unit_header(unit_bytes);
    if (!unit) return std::unexpected(unit.error());
    // Grows to the largest access unit seen and stays there.
    access_unit.resize(unit->length);
    if (auto read = read_exact(stream, pipe, access_unit); !read || !*read)
      return read ? std::expected<void, Error>() : std::unexpected(std::move(read.error()));

    if (decoder == nullptr) {
      if (!unit->keyframe()) continue;
      // A lent Direct3D device will decode on the GPU once that decoder exists; until then every stream is
      // decoded in software.
      auto created = decode::SoftwareH264Decoder::create(header->width, header->height,
                                                         header->frame_rate_num, header->frame_rate_den);
      if (!created) return std::unexpected(std::move(created.error()));
      decoder = std::move(*created);
    }
    if (auto decoded = decoder->decode(access_unit, unit->pts_us, context); !decoded) return decoded;
  }
}

}  // namespace quorv::vcam
