#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/d3d11.h"

namespace winsim {

// The buffers of one frame pool and the pictures queued in them. A buffer is free, holds a queued
// picture, or is lent to a frame object until that frame is released; the screen draws into a free buffer,
// or, when none is free, into the buffer of the oldest queued picture, which is dropped. When the consumer
// holds every buffer, the screen's changes are not captured. Shared by the pool, its frames and the
// screen thread of its session, so that each may outlive the others.
class FrameBuffers {
 public:
  FrameBuffers(DXGI_FORMAT format, UINT width, UINT height,
               std::vector<Microsoft::WRL::ComPtr<ID3D11Texture2D>> textures);

  // Draws picture `number` into a buffer and queues it; false when no buffer could take it.
  bool Present(std::uint64_t number);
  // The oldest queued picture's buffer, now lent out; empty when nothing is queued.
  Microsoft::WRL::ComPtr<ID3D11Texture2D> TakeNext();
  // A lent buffer comes back.
  void Return(Microsoft::WRL::ComPtr<ID3D11Texture2D> texture);
  // Stops capturing into these buffers and drops what is queued.
  void Close();
  bool closed() const;

  DXGI_FORMAT format() const { return format_; }

 private:
  struct Queued {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    std::uint64_t number;
  };

  const DXGI_FORMAT format_;
  const UINT width_;
  const UINT height_;
  mutable std::mutex mutex_;
  std::vector<Microsoft::WRL::ComPtr<ID3D11Texture2D>> free_;
  std::deque<Queued> queued_;
  std::vector<std::byte> picture_;
  bool closed_ = false;
};

}  // namespace winsim
