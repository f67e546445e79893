#pragma once

#include <platform/owned_handle.h>
#include <platform/pipe_pair.h>
#include <platform/win32.h>

#include <expected>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/error.h"
#include "contract/encoder_control.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::host {

// The host's ends of a running helper: it reads the frame pipe and writes the control pipe.
class HelperConnection {
 public:
  // Creates both pipes with inheritable child ends and starts the helper with their handle values in
  // decimal, followed by `encode_options`; `environment` as ChildProcess::start takes it.
  static std::expected<HelperConnection, Error> start(const std::string& helper_path,
                                                      const std::vector<std::string>& encode_options,
                                                      const StandardHandles& standard = {},
                                                      std::vector<WCHAR> environment = {});

  HelperConnection(HelperConnection&& other) noexcept = default;
  HelperConnection& operator=(HelperConnection&&) = delete;
  HelperConnection(const HelperConnection&) = delete;
  HelperConnection& operator=(const HelperConnection&) = delete;
  ~HelperConnection();

  // The next frame packet; nullopt once the helper has closed the frame pipe.
  std::expected<std::optional<wgc_ipc::FramePacket>, Error> read_frame();
  std::expected<void, Error> send(const encode::EncoderControl& control);
  // Closing the control pipe is how the host asks the helper to finish.
  void close_control();
  // Closing the frame pipe fails the helper's next write; for a host that reads no more frames.
  void close_frames();

  ChildProcess& process() { return process_; }

 private:
  HelperConnection(ChildProcess process, OwnedHandle frame_read, OwnedHandle control_write)
      : process_(std::move(process)),
        frame_read_(std::move(frame_read)),
        control_write_(std::move(control_write)) {}

  ChildProcess process_;
  OwnedHandle frame_read_;
  OwnedHandle control_write_;
};

// A handle value as the helper's command line carries it.
std::string handle_value_text(HANDLE handle);

}  // namespace quorv::host
