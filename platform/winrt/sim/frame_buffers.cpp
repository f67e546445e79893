#include "frame_buffers.h"

#include <utility>

#include "platform/sim/d3d11_control.h"
#include "screen.h"

namespace winsim {

FrameBuffers::FrameBuffers(DXGI_FORMAT format, UINT width, UINT height,
                           std::vector<Microsoft::WRL::ComPtr<ID3D11Texture2D>> textures)
    : format_(format),
      width_(width),
      height_(height),
      free_(std::move(textures)),
      picture_(std::size_t{width} * height * detail::PictureBytesPerPixel(format)) {}

bool FrameBuffers::Present(std::uint64_t number) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> target;
  if (!free_.empty()) {
    target = free_.back();
    free_.pop_back();
  } else if (!queued_.empty()) {
    // The consumer did not keep up: as Windows does, the oldest waiting picture gives way.
    target = queued_.front().texture;
    queued_.pop_front();
  } else {
    return false;
  }
  const std::size_t pitch = std::size_t{width_} * detail::PictureBytesPerPixel(format_);
  detail::PaintPicture(number, format_, width_, height_, picture_, pitch);
  WriteTexturePixels(target.Get(), picture_.data(), static_cast<UINT>(pitch));
  queued_.push_back(Queued{std::move(target), number});
  detail::CountProducedFrame();
  return true;
}

Microsoft::WRL::ComPtr<ID3D11Texture2D> FrameBuffers::TakeNext() {
  std::lock_guard lock(mutex_);
  if (queued_.empty()) return nullptr;
  auto texture = std::move(queued_.front().texture);
  queued_.pop_front();
  return texture;
}

void FrameBuffers::Return(Microsoft::WRL::ComPtr<ID3D11Texture2D> texture) {
  std::lock_guard lock(mutex_);
  if (!closed_) free_.push_back(std::move(texture));
}

void FrameBuffers::Close() {
  std::deque<Queued> dropped;
  std::vector<Microsoft::WRL::ComPtr<ID3D11Texture2D>> released;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queued_);
    released.swap(free_);
  }
}

bool FrameBuffers::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace winsim
