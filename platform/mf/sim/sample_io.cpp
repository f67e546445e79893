#include "sample_io.h"

#include <cstring>

#include "platform/com.h"

namespace winsim {

using Microsoft::WRL::ComPtr;

SampleTiming ReadTiming(IMFSample* sample) {
  SampleTiming timing;
  LONGLONG value = 0;
  if (SUCCEEDED(sample->GetSampleTime(&value))) timing.time = value;
  if (SUCCEEDED(sample->GetSampleDuration(&value))) timing.duration = value;
  return timing;
}

HRESULT WriteTiming(IMFSample* sample, const SampleTiming& timing) {
  HRESULT hr = S_OK;
  if (timing.time) hr = sample->SetSampleTime(*timing.time);
  if (SUCCEEDED(hr) && timing.duration) hr = sample->SetSampleDuration(*timing.duration);
  return hr;
}

HRESULT ReadSampleBytes(IMFSample* sample,
                        const std::function<HRESULT(const BYTE* data, DWORD length)>& read) {
  ComPtr<IMFMediaBuffer> buffer;
  if (const HRESULT hr = sample->ConvertToContiguousBuffer(buffer.GetAddressOf()); FAILED(hr)) return hr;
  BYTE* data = nullptr;
  DWORD length = 0;
  if (const HRESULT hr = buffer->Lock(&data, nullptr, &length); FAILED(hr)) return hr;
  const HRESULT result = read(data, length);
  buffer->Unlock();
  return result;
}

HRESULT FillSample(IMFSample* sample, DWORD length, const std::function<void(BYTE* data)>& write) {
  DWORD buffers = 0;
  if (const HRESULT hr = sample->GetBufferCount(&buffers); FAILED(hr)) return hr;
  if (buffers == 0) return E_INVALIDARG;
  ComPtr<IMFMediaBuffer> buffer;
  if (const HRESULT hr = sample->ConvertToContiguousBuffer(buffer.GetAddressOf()); FAILED(hr)) return hr;
  BYTE* data = nullptr;
  DWORD max_length = 0;
  if (const HRESULT hr = buffer->Lock(&data, &max_length, nullptr); FAILED(hr)) return hr;
  if (max_length < length) {
    buffer->Unlock();
    return MF_E_BUFFERTOOSMALL;
  }
  write(data);
  buffer->Unlock();
  return buffer->SetCurrentLength(length);
}

HRESULT DeliverBytes(IMFSample* sample, const std::vector<BYTE>& bytes, const SampleTiming& timing) {
  const HRESULT hr = FillSample(sample, static_cast<DWORD>(bytes.size()),
                                [&](BYTE* data) { std::memcpy(data, bytes.data(), bytes.size()); });
  return FAILED(hr) ? hr : WriteTiming(sample, timing);
}

}  // namespace winsim
