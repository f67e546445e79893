// A helper that breaks the frame protocol: it writes one packet that is not a frame packet, then goes on
// writing until the host stops taking bytes, as a helper does that keeps streaming to a host that no
// longer reads. It exits only once a write fails, so a host that waits for it without closing its end of
// the frame pipe waits forever.

#include <platform/win32.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/parse_number.h"
#include "common/process_arguments.h"
#include "fake_helper.h"
#include "wgc_ipc/pipe_io.h"

namespace {

std::optional<std::uint64_t> frame_handle_value(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] != "--frame-write-handle") continue;
    auto value = quorv::parse_unsigned<std::uint64_t>(arguments[i + 1]);
    if (value) return *value;
  }
  return std::nullopt;
}

}  // namespace

int main() {
  using namespace quorv::host::fake_helper;
  const auto value = frame_handle_value(quorv::process_arguments());
  if (!value) return kUnusable;
  const HANDLE frames = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(*value));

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
