#pragma once

// An anonymous pipe whose two ends are owned, and the choice of which end a child may inherit.

#include <optional>

#include "platform/owned_handle.h"
#include "platform/win32.h"

namespace quorv {

// Which ends a child started with handle inheritance receives.
enum class PipeInheritance { None, ReadEnd, WriteEnd, Both };

struct PipePair {
  OwnedHandle read;
  OwnedHandle write;
};

// Creates the pipe with both ends private and then opens up the child's end, so that a child started
// meanwhile by another thread never receives the end this process keeps. Empty on failure, with the
// failing call's code in GetLastError.
inline std::optional<PipePair> CreatePipePair(PipeInheritance inheritance = PipeInheritance::None) {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &attributes, 0)) return std::nullopt;
  PipePair pipe{OwnedHandle(read), OwnedHandle(write)};
  const bool read_inherited = inheritance == PipeInheritance::ReadEnd || inheritance == PipeInheritance::Both;
  const bool write_inherited =
      inheritance == PipeInheritance::WriteEnd || inheritance == PipeInheritance::Both;
  if (read_inherited && !SetHandleInformation(read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return std::nullopt;
  if (write_inherited && !SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return std::nullopt;
  }
  return pipe;
}

}  // namespace quorv
