#include "wgc_ipc/pipe_io.h"

#include <string>

#include "common/system_error.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::wgc_ipc {

std::expected<void, Error> write_all(HANDLE handle, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Buffers stay below the 65 MiB packet limit plus its prefix, so the count always fits a DWORD.
    DWORD written = 0;
    auto wrote = check_win32(
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr), "WriteFile");
    if (!wrote) return wrote;
    if (written == 0) return std::unexpected(Error("WriteFile wrote zero bytes"));
    bytes = bytes.subspan(written);
  }
  return {};
}

std::expected<void, Error> write_packet(HANDLE handle, std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxPacketBytes) return std::unexpected(Error("WGC IPC packet too large"));
  const auto size = static_cast<std::uint32_t>(payload.size());
  const std::uint8_t prefix[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                  static_cast<std::uint8_t>(size >> 16),
                                  static_cast<std::uint8_t>(size >> 24)};
  if (auto written = write_all(handle, prefix); !written) return written;
  return write_all(handle, payload);
}

std::expected<void, Error> write_frame_packet(HANDLE handle, const encode::EncodedFrame& frame,
                                              std::uint32_t capabilities) {
  return write_packet(handle, encode_frame_packet(frame, capabilities));
}

std::expected<ReadOutcome, Error> read_exact(HANDLE handle, std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    DWORD read = 0;
    const DWORD wanted = buffer.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(buffer.size());
    if (!ReadFile(handle, buffer.data(), wanted, &read, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) return ReadOutcome::Ended;
      return std::unexpected(win32_error(code).context("ReadFile failed"));
    }
    if (read == 0) return ReadOutcome::Ended;
    buffer = buffer.subspan(read);
  }
  return ReadOutcome::Complete;
}

std::expected<std::optional<std::vector<std::uint8_t>>, Error> read_packet(HANDLE handle) {
  std::uint8_t prefix[4];
  auto outcome = read_exact(handle, prefix);
  if (!outcome) return std::unexpected(outcome.error());
  if (*outcome == ReadOutcome::Ended) return std::nullopt;
  const std::uint32_t size =
      static_cast<std::uint32_t>(prefix[0]) | static_cast<std::uint32_t>(prefix[1]) << 8 |
      static_cast<std::uint32_t>(prefix[2]) << 16 | static_cast<std::uint32_t>(prefix[3]) << 24;
  if (size > kMaxPacketBytes)
    return std::unexpected(Error("WGC IPC packet too large: " + std::to_string(size)));
  std::vector<std::uint8_t> payload(size);
  outcome = read_exact(handle, payload);
  if (!outcome) return std::unexpected(outcome.error());
  if (*outcome == ReadOutcome::Ended) return std::nullopt;
  return payload;
}

}  // namespace quorv::wgc_ipc
