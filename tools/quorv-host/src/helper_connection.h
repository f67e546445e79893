#pragma once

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
  // decimal, followed by `encode_options`.
  static std::expected<HelperConnection, Error> start(const std::string& helper_path,
                                                      const std::vector<std::string>& encode_options,
                                                      const StandardHandles& standard = {});

  HelperConnection(HelperConnection&& other) noexcept;
  HelperConnection& operator=(HelperConnection&&) = delete;
  HelperConnection(const HelperConnection&) = delete;
  HelperConnection& operator=(const HelperConnection&) = delete;
  ~HelperConnection();

  // The next frame packet; nullopt once the helper has closed the frame pipe.
  std::expected<std::optional<wgc_ipc::FramePacket>, Error> read_frame();
  std::expected<void, Error> send(const encode::EncoderControl& control);
  // Closing the control pipe is how the host asks the helper to finish.
  void close_control();
  void close_frames();

  ChildProcess& process() { return process_; }

 private:
  HelperConnection(ChildProcess process, HANDLE frame_read, HANDLE control_write)
      : process_(std::move(process)), frame_read_(frame_read), control_write_(control_write) {}

  ChildProcess process_;
  HANDLE frame_read_ = nullptr;
  HANDLE control_write_ = nullptr;
};

// A handle value as the helper's command line carries it.
std::string handle_value_text(HANDLE handle);

}  // namespace quorv::host
