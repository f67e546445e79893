// A helper for the host's tests. By default it breaks the frame protocol: it writes one packet that is
// not a frame packet, then goes on writing until the host stops taking bytes, as a helper does that keeps
// streaming to a host that no longer reads. It exits only once a write fails, so a host that waits for it
// without closing its end of the frame pipe waits forever. With --fake-stream it plays a well-behaved
// helper instead, and with --fake-frames-file it streams frames a test made (see fake_helper.h).

#include <platform/win32.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/parse_number.h"
#include "common/process_arguments.h"
#include "common/system_error.h"
#include "control_script.h"
#include "fake_helper.h"
#include "wgc_ipc/control_message.h"
#include "wgc_ipc/frame_packet.h"
#include "wgc_ipc/pipe_io.h"

namespace {

using namespace quorv::host::fake_helper;

std::optional<std::string> option_value(const std::vector<std::string>& arguments, std::string_view name) {
  for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == name) return arguments[i + 1];
  }
  return std::nullopt;
}

std::optional<HANDLE> handle_value(const std::vector<std::string>& arguments, std::string_view name) {
  const auto text = option_value(arguments, name);
  if (!text) return std::nullopt;
  auto value = quorv::parse_unsigned<std::uint64_t>(*text);
  if (!value) return std::nullopt;
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(*value));
}

int break_the_protocol(HANDLE frames) {
  // A byte string that announces five bytes and ends after its packing header: the packet ends inside
  // its first field.
  const std::uint8_t not_a_frame[] = {0x05, 0x00};
  if (!quorv::wgc_ipc::write_packet(frames, not_a_frame)) return kUnusable;
  // More than a pipe holds, again and again: without a reader the write blocks until the host closes
  // its end, and then fails.
  const std::vector<std::uint8_t> filler(64 * 1024, 0);
  while (quorv::wgc_ipc::write_all(frames, filler)) {
  }
  return kFramePipeClosed;
}

std::string mark_value() {
  WCHAR value[256];
  const DWORD length = GetEnvironmentVariableW(TEXT("QUORV_FAKE_HELPER_MARK"), value, 256);
  if (length == 0 || length >= 256) return "unset";
  return quorv::to_utf8(quorv::WideStringView(value, length)).value_or("?");
}

// The frames of a --fake-frames-file; an unreadable or cut-off file gives fewer.
std::vector<quorv::encode::EncodedFrame> frames_from_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const auto read_bytes = [&](std::vector<std::uint8_t>& bytes) {
    std::uint8_t length[4];
    if (!file.read(reinterpret_cast<char*>(length), 4)) return false;
    bytes.resize(length[0] | std::size_t{length[1]} << 8 | std::size_t{length[2]} << 16 |
                 std::size_t{length[3]} << 24);
    return static_cast<bool>(
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
  };
  std::vector<quorv::encode::EncodedFrame> frames;
  std::vector<std::uint8_t> config;
  std::vector<std::uint8_t> data;
  while (read_bytes(config) && read_bytes(data)) {
    quorv::encode::EncodedFrame frame;
    frame.frame_index = frames.size();
    frame.pts_us = frame.frame_index * 33333;
    frame.keyframe = !config.empty();
    if (!config.empty()) frame.codec_config = config;
    frame.data = std::make_shared<const std::vector<std::uint8_t>>(data);
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The frames of --fake-stream: the listed indices.
std::vector<quorv::encode::EncodedFrame> listed_frames(std::string_view rest) {
  std::vector<quorv::encode::EncodedFrame> frames;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const auto index = quorv::parse_unsigned<std::uint64_t>(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (!index) break;
    frames.push_back(stream_frame(*index, frames.empty()));
  }
  return frames;
}

int stream(HANDLE frames, HANDLE controls, const std::vector<quorv::encode::EncodedFrame>& stream_frames,
           const std::string& log_path, bool hang_at_exit) {
  std::atomic<std::uint64_t> written{0};
  std::vector<std::string> log = {"mark: " + mark_value()};
  std::thread reader([&] {
    while (true) {
      auto payload = quorv::wgc_ipc::read_packet(controls);
      if (!payload || !*payload) return;
      auto control = quorv::wgc_ipc::decode_control_message(**payload);
      log.push_back("after " + std::to_string(written.load()) + ": " +
                    (control ? quorv::host::describe_control(*control) : "undecodable"));
    }
  });
  for (const auto& frame : stream_frames) {
    // Counted before the write: the host may read the frame and answer before the write call returns, and
    // a message must never seem to arrive before the frame that let it go.
    ++written;
    if (!quorv::wgc_ipc::write_packet(frames,
                                      quorv::wgc_ipc::encode_frame_packet(frame, stream_capabilities())))
      break;
  }
  reader.join();
  std::ofstream file(log_path);
  for (const auto& line : log) file << line << "\n";
  file.close();
  while (hang_at_exit) Sleep(INFINITE);
  return kStreamed;
}

}  // namespace

int main() {
  const auto arguments = quorv::process_arguments();
  const auto frames = handle_value(arguments, "--frame-write-handle");
  if (!frames) return kUnusable;
  const auto indices = option_value(arguments, "--fake-stream");
  const auto frames_file = option_value(arguments, "--fake-frames-file");
  if (!indices && !frames_file) return break_the_protocol(*frames);
  const auto controls = handle_value(arguments, "--control-read-handle");
  const auto log_path = option_value(arguments, "--fake-control-log");
  if (!controls || !log_path) return kUnusable;
  return stream(*frames, *controls, indices ? listed_frames(*indices) : frames_from_file(*frames_file),
                *log_path, option_value(arguments, "--fake-hang-at-exit") == "1");
}
