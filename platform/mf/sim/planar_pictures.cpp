#include <cstring>

#include "video_engine.h"

namespace winsim {

void SplitNv12(const std::vector<BYTE>& nv12, UINT32 width, UINT32 height, PlanarPicture* planes) {
  const std::size_t luma = std::size_t{width} * height;
  const std::size_t chroma = luma / 4;
  planes->y.assign(nv12.begin(), nv12.begin() + static_cast<std::ptrdiff_t>(luma));
  planes->u.resize(chroma);
  planes->v.resize(chroma);
  const BYTE* interleaved = nv12.data() + luma;
  for (std::size_t i = 0; i < chroma; ++i) {
    planes->u[i] = interleaved[2 * i];
    planes->v[i] = interleaved[2 * i + 1];
  }
}

void SplitP010(const std::vector<BYTE>& p010, UINT32 width, UINT32 height, PlanarPicture* planes) {
  const std::size_t luma = std::size_t{width} * height;
  const std::size_t chroma = luma / 4;
  const auto sample = [&](std::size_t index) {
    std::uint16_t value = 0;
    std::memcpy(&value, p010.data() + 2 * index, 2);
    return static_cast<std::uint16_t>(value >> 6);
  };
  const auto put = [](std::vector<BYTE>& plane, std::size_t index, std::uint16_t value) {
    std::memcpy(plane.data() + 2 * index, &value, 2);
  };
  planes->y.resize(2 * luma);
  planes->u.resize(2 * chroma);
  planes->v.resize(2 * chroma);
  for (std::size_t i = 0; i < luma; ++i) put(planes->y, i, sample(i));
  for (std::size_t i = 0; i < chroma; ++i) {
    put(planes->u, i, sample(luma + 2 * i));
    put(planes->v, i, sample(luma + 2 * i + 1));
  }
}

}  // namespace winsim
