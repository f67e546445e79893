#include "helper_connection.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "common/system_error.h"
#include "wgc_ipc/control_message.h"
#include "wgc_ipc/pipe_io.h"

namespace quorv::host {
namespace {

// The end the helper uses is inheritable and the end this process keeps is not, so the helper holds
// only its own ends and sees a pipe close when the host closes it.
std::expected<PipePair, Error> create_pipe(PipeInheritance child_end, std::string_view which) {
  auto pipe = CreatePipePair(child_end);
  if (!pipe)
    return std::unexpected(last_win32_error().context("creating the " + std::string(which) + " failed"));
  return std::move(*pipe);
}

}  // namespace

std::string handle_value_text(HANDLE handle) {
  return std::to_string(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)));
}

std::expected<HelperConnection, Error> HelperConnection::start(const std::string& helper_path,
                                                               const std::vector<std::string>& encode_options,
                                                               const StandardHandles& standard,
                                                               std::vector<WCHAR> environment) {
  auto frames = create_pipe(PipeInheritance::WriteEnd, "frame pipe");
  if (!frames) return std::unexpected(frames.error());
  auto controls = create_pipe(PipeInheritance::ReadEnd, "control pipe");
  if (!controls) return std::unexpected(controls.error());
  std::vector<std::string> arguments = {"--frame-write-handle", handle_value_text(frames->write.get()),
                                        "--control-read-handle", handle_value_text(controls->read.get())};
  arguments.insert(arguments.end(), encode_options.begin(), encode_options.end());
  auto process = ChildProcess::start(helper_path, arguments, standard, std::move(environment));
  // The child has its own copies now (or never will): ours would keep the pipes open forever.
  frames->write.reset();
  controls->read.reset();
  if (!process) return std::unexpected(process.error());
  return HelperConnection(std::move(*process), std::move(frames->read), std::move(controls->write));
}

HelperConnection::~HelperConnection() {
  // The control pipe first: its end is how the helper learns to finish.
  close_control();
  close_frames();
}

std::expected<std::optional<wgc_ipc::FramePacket>, Error> HelperConnection::read_frame() {
  auto payload = wgc_ipc::read_packet(frame_read_.get());
  if (!payload) return std::unexpected(payload.error());
  if (!*payload) return std::nullopt;
  auto packet = wgc_ipc::decode_frame_packet(**payload);
  if (!packet) return std::unexpected(packet.error());
  return std::move(*packet);
}

std::expected<void, Error> HelperConnection::send(const encode::EncoderControl& control) {
  if (!control_write_) return std::unexpected(Error("the control pipe is already closed"));
  return wgc_ipc::write_packet(control_write_.get(), wgc_ipc::encode_control_message(control));
}

void HelperConnection::close_control() {
  control_write_.reset();
}

void HelperConnection::close_frames() {
  frame_read_.reset();
}

}  // namespace quorv::host
