#pragma once

#include <platform/win32.h>

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "common/error.h"
#include "contract/encoded_frame.h"

namespace quorv::wgc_ipc {

// Writes the whole buffer with as many WriteFile calls as it takes.
std::expected<void, Error> write_all(HANDLE handle, std::span<const std::uint8_t> bytes);

// Length prefix and payload as two writes; an oversized payload is refused before any byte is written.
std::expected<void, Error> write_packet(HANDLE handle, std::span<const std::uint8_t> payload);

std::expected<void, Error> write_frame_packet(HANDLE handle, const encode::EncodedFrame& frame,
                                              std::uint32_t capabilities);

enum class ReadOutcome { Complete, Ended };

// Reads exactly buffer.size() bytes; Ended when the stream closes first (a broken pipe is a close).
std::expected<ReadOutcome, Error> read_exact(HANDLE handle, std::span<std::uint8_t> buffer);

// One payload, or nullopt at the end of the stream (including a stream cut inside a packet).
std::expected<std::optional<std::vector<std::uint8_t>>, Error> read_packet(HANDLE handle);

}  // namespace quorv::wgc_ipc
