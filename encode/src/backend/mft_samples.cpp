#include "backend/mft_samples.h"

#include <memory>
#include <utility>

#include "common/system_error.h"

namespace quorv::encode::mft {

using Microsoft::WRL::ComPtr;

std::expected<ComPtr<IMFSample>, Error> new_sample_with_buffer(DWORD size, DWORD alignment_mask) {
  ComPtr<IMFMediaBuffer> buffer;
  if (auto created = check_hr(MFCreateAlignedMemoryBuffer(size, alignment_mask, buffer.GetAddressOf()),
                              "MFCreateAlignedMemoryBuffer");
      !created) {
    return std::unexpected(created.error());
  }
  ComPtr<IMFSample> sample;
  if (auto created = check_hr(MFCreateSample(sample.GetAddressOf()), "MFCreateSample"); !created) {
    return std::unexpected(created.error());
  }
  if (auto added = check_hr(sample->AddBuffer(buffer.Get()), "IMFSample::AddBuffer"); !added) {
    return std::unexpected(added.error());
  }
  return sample;
}

std::expected<void, Error> set_timing(IMFSample* sample, std::int64_t time_100ns,
                                      std::int64_t duration_100ns) {
  if (auto set = check_hr(sample->SetSampleTime(time_100ns), "IMFSample::SetSampleTime"); !set) return set;
  return check_hr(sample->SetSampleDuration(duration_100ns), "IMFSample::SetSampleDuration");
}

void empty_buffers(IMFSample* sample) {
  DWORD count = 0;
  if (FAILED(sample->GetBufferCount(&count))) return;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IMFMediaBuffer> buffer;
    if (SUCCEEDED(sample->GetBufferByIndex(i, buffer.GetAddressOf()))) buffer->SetCurrentLength(0);
  }
}

std::expected<std::vector<std::uint8_t>, Error> sample_bytes(IMFSample* sample) {
  ComPtr<IMFMediaBuffer> buffer;
  if (auto joined = check_hr(sample->ConvertToContiguousBuffer(buffer.GetAddressOf()),
                             "IMFSample::ConvertToContiguousBuffer");
      !joined) {
    return std::unexpected(joined.error());
  }
  BYTE* data = nullptr;
  DWORD length = 0;
  if (auto locked = check_hr(buffer->Lock(&data, nullptr, &length), "IMFMediaBuffer::Lock"); !locked) {
    return std::unexpected(locked.error());
  }
  std::vector<std::uint8_t> bytes(data, data + length);
  buffer->Unlock();
  return bytes;
}

EncodedFrame frame_of_sample(IMFSample* sample, std::vector<std::uint8_t> data) {
  EncodedFrame frame;
  frame.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  LONGLONG time = 0;
  if (SUCCEEDED(sample->GetSampleTime(&time))) frame.pts_us = pts_us_from_100ns(time);
  UINT32 clean_point = 0;
  frame.keyframe =
      SUCCEEDED(sample->GetUINT32(MFSampleExtension_CleanPoint, &clean_point)) && clean_point != 0;
  return frame;
}

std::optional<std::vector<std::uint8_t>> sequence_header(IMFMediaType* type) {
  UINT32 size = 0;
  if (FAILED(type->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size)) || size == 0) return std::nullopt;
  std::vector<std::uint8_t> header(size);
  if (FAILED(type->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), size, &size))) return std::nullopt;
  header.resize(size);
  return header;
}

}  // namespace quorv::encode::mft
