#pragma once

// H.264 to NV12 through the system's synchronous software decoder transform, for a camera stream whose
// frame server lent no Direct3D device. Each decoded picture goes out as the transform produced it.

#include <platform/com.h>
#include <platform/mf.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "common/error.h"
#include "windows_d3d11va_decoder/picture_delivery.h"

namespace quorv::decode {

class SoftwareH264Decoder {
 public:
  // Sizes and rate are the stream header's; zeros count as 1.
  static std::expected<std::unique_ptr<SoftwareH264Decoder>, Error> create(std::uint32_t width,
                                                                           std::uint32_t height,
                                                                           std::uint32_t frame_rate_num,
                                                                           std::uint32_t frame_rate_den);

  SoftwareH264Decoder(const SoftwareH264Decoder&) = delete;
  SoftwareH264Decoder& operator=(const SoftwareH264Decoder&) = delete;
  // Ends the stream on the transform; pictures still inside it are dropped.
  ~SoftwareH264Decoder();

  // Decodes one Annex B access unit and delivers every picture that comes out of it.
  std::expected<void, Error> decode(std::span<const std::uint8_t> access_unit, std::uint64_t pts_us,
                                    DeliveryContext& context);

  LONGLONG frame_duration() const { return frame_duration_; }
  // The size of the buffers this decoder gives the transform: the larger of what the transform asks for
  // and one NV12 picture of its output type in force.
  DWORD output_buffer_size() const { return output_buffer_size_; }
  bool provides_samples() const { return provides_samples_; }

 private:
  SoftwareH264Decoder(Microsoft::WRL::ComPtr<IMFTransform> transform,
                      Microsoft::WRL::ComPtr<IMFMediaType> output_type, LONGLONG frame_duration);

  std::expected<void, Error> read_output_stream_info();
  // An empty sample of output_buffer_size_ bytes for a transform that does not provide its own.
  std::expected<Microsoft::WRL::ComPtr<IMFSample>, Error> output_sample();
  std::expected<void, Error> drain(std::uint64_t pts_us, DeliveryContext& context);
  std::expected<void, Error> renegotiate_output_type();

  Microsoft::WRL::ComPtr<IMFTransform> transform_;
  // The type set at creation, set again when a stream change offers no NV12 type.
  Microsoft::WRL::ComPtr<IMFMediaType> output_type_;
  LONGLONG frame_duration_;
  // The output type last set on the transform; output buffers hold one picture of its size.
  Microsoft::WRL::ComPtr<IMFMediaType> output_type_in_force_;
  DWORD output_buffer_size_ = 0;
  bool provides_samples_ = false;
  // An output sample the transform left unfilled, and the buffer size it was made for.
  Microsoft::WRL::ComPtr<IMFSample> spare_;
  DWORD spare_size_ = 0;
};

// width x height x 3 / 2 in 32 bits, the product saturating before the halving.
DWORD minimum_nv12_size(std::uint32_t width, std::uint32_t height);

}  // namespace quorv::decode
