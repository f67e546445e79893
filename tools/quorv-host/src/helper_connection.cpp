#include "helper_connection.h"

#include <cstdint>
#include <utility>

#include "common/system_error.h"
#include "wgc_ipc/control_message.h"
#include "wgc_ipc/pipe_io.h"

namespace quorv::host {
namespace {

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// Both ends start inheritable; the end this process keeps is then made private, so the helper holds
// only its own ends and sees the pipes close when the host closes them.
std::expected<Pipe, Error> create_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inheritable, 0)) {
    return std::unexpected(last_win32_error().context("CreatePipe failed"));
  }
  const HANDLE kept = child_reads ? pipe.write : pipe.read;
  if (!SetHandleInformation(kept, HANDLE_FLAG_INHERIT, 0)) {
    auto error = last_win32_error().context("SetHandleInformation failed");
    CloseHandle(pipe.read);
    CloseHandle(pipe.write);
    return std::unexpected(std::move(error));
  }
  return pipe;
}

void close_if_open(HANDLE& handle) {
  if (handle != nullptr) CloseHandle(std::exchange(handle, nullptr));
}

}  // namespace

std::string handle_value_text(HANDLE handle) {
  return std::to_string(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)));
}

std::expected<HelperConnection, Error> HelperConnection::start(const std::string& helper_path,
                                                               const std::vector<std::string>& encode_options,
                                                               const StandardHandles& standard) {
  auto frames = create_pipe(false);
  if (!frames) return std::unexpected(frames.error());
  auto controls = create_pipe(true);
  if (!controls) {
    CloseHandle(frames->read);
    CloseHandle(frames->write);
    return std::unexpected(controls.error());
  }
  std::vector<std::string> arguments = {"--frame-write-handle", handle_value_text(frames->write),
                                        "--control-read-handle", handle_value_text(controls->read)};
  arguments.insert(arguments.end(), encode_options.begin(), encode_options.end());
  auto process = ChildProcess::start(helper_path, arguments, standard);
  // The child has its own copies now (or never will): ours would keep the pipes open forever.
  CloseHandle(frames->write);
  CloseHandle(controls->read);
  if (!process) {
    CloseHandle(frames->read);
    CloseHandle(controls->write);
    return std::unexpected(process.error());
  }
  return HelperConnection(std::move(*process), frames->read, controls->write);
}

HelperConnection::HelperConnection(HelperConnection&& other) noexcept
    : process_(std::move(other.process_)),
      frame_read_(std::exchange(other.frame_read_, nullptr)),
      control_write_(std::exchange(other.control_write_, nullptr)) {}

HelperConnection::~HelperConnection() {
  close_control();
  close_frames();
}

std::expected<std::optional<wgc_ipc::FramePacket>, Error> HelperConnection::read_frame() {
  auto payload = wgc_ipc::read_packet(frame_read_);
  if (!payload) return std::unexpected(payload.error());
  if (!*payload) return std::nullopt;
  auto packet = wgc_ipc::decode_frame_packet(**payload);
  if (!packet) return std::unexpected(packet.error());
  return std::move(*packet);
}

std::expected<void, Error> HelperConnection::send(const encode::EncoderControl& control) {
  if (control_write_ == nullptr) return std::unexpected(Error("the control pipe is already closed"));
  return wgc_ipc::write_packet(control_write_, wgc_ipc::encode_control_message(control));
}

void HelperConnection::close_control() {
  close_if_open(control_write_);
}

void HelperConnection::close_frames() {
  close_if_open(frame_read_);
}

}  // namespace quorv::host
