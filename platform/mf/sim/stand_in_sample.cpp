#include "stand_in_sample.h"

#include <algorithm>
#include <cstring>

#include "memory_buffer.h"

namespace winsim {

using Microsoft::WRL::ComPtr;

HRESULT StandInSample::ReadTiming(std::string_view operation, const std::optional<LONGLONG>& value,
                                  HRESULT missing, LONGLONG* out) {
  if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
  if (out == nullptr) return E_POINTER;
  std::lock_guard lock(sample_mutex_);
  if (!value) return missing;
  *out = *value;
  return S_OK;
}

HRESULT StandInSample::WriteTiming(std::string_view operation, std::optional<LONGLONG>& value, LONGLONG set) {
  if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
  std::lock_guard lock(sample_mutex_);
  value = set;
  return S_OK;
}

HRESULT StandInSample::GetSampleTime(LONGLONG* phnsSampleTime) {
  return ReadTiming("IMFSample::GetSampleTime", time_, MF_E_NO_SAMPLE_TIMESTAMP, phnsSampleTime);
}

HRESULT StandInSample::SetSampleTime(LONGLONG hnsSampleTime) {
  return WriteTiming("IMFSample::SetSampleTime", time_, hnsSampleTime);
}

HRESULT StandInSample::GetSampleDuration(LONGLONG* phnsSampleDuration) {
  return ReadTiming("IMFSample::GetSampleDuration", duration_, MF_E_NO_SAMPLE_DURATION, phnsSampleDuration);
}

HRESULT StandInSample::SetSampleDuration(LONGLONG hnsSampleDuration) {
  return WriteTiming("IMFSample::SetSampleDuration", duration_, hnsSampleDuration);
}

HRESULT StandInSample::GetBufferCount(DWORD* pdwBufferCount) {
  if (const HRESULT scripted = Enter("IMFSample::GetBufferCount"); scripted != S_OK) return scripted;
  if (pdwBufferCount == nullptr) return E_INVALIDARG;
  std::lock_guard lock(sample_mutex_);
  *pdwBufferCount = static_cast<DWORD>(buffers_.size());
  return S_OK;
}

HRESULT StandInSample::GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer** ppBuffer) {
  if (const HRESULT scripted = Enter("IMFSample::GetBufferByIndex"); scripted != S_OK) return scripted;
  if (ppBuffer == nullptr) return E_INVALIDARG;
  std::lock_guard lock(sample_mutex_);
  if (dwIndex >= buffers_.size()) return E_INVALIDARG;
  return buffers_[dwIndex].CopyTo(ppBuffer);
}

HRESULT StandInSample::AddBuffer(IMFMediaBuffer* pBuffer) {
  if (const HRESULT scripted = Enter("IMFSample::AddBuffer"); scripted != S_OK) return scripted;
  if (pBuffer == nullptr) return E_INVALIDARG;
  std::lock_guard lock(sample_mutex_);
  buffers_.emplace_back(pBuffer);
  return S_OK;
}

HRESULT StandInSample::ConvertToContiguousBuffer(IMFMediaBuffer** ppBuffer) {
  if (const HRESULT scripted = Enter("IMFSample::ConvertToContiguousBuffer"); scripted != S_OK)
    return scripted;
  std::lock_guard lock(sample_mutex_);
  if (buffers_.empty()) return E_UNEXPECTED;
  if (buffers_.size() > 1) {
    ComPtr<IMFMediaBuffer> joined;
    if (const HRESULT hr = JoinBuffers(&joined); FAILED(hr)) return hr;
    // The sample keeps only the joined buffer from now on, as on Windows.
    buffers_.assign(1, joined);
  }
  if (ppBuffer == nullptr) return S_OK;
  return buffers_.front().CopyTo(ppBuffer);
}

HRESULT StandInSample::JoinBuffers(ComPtr<IMFMediaBuffer>* joined) const {
  DWORD total = 0;
  for (const auto& buffer : buffers_) {
    DWORD length = 0;
    if (const HRESULT hr = buffer->GetCurrentLength(&length); FAILED(hr)) return hr;
    total += length;
  }
  // Made here rather than through MFCreateMemoryBuffer: Windows does not call that function either, so
  // its scripts and records must not see this buffer.
  auto target = quorv::com::Make<MemoryBuffer>(total, MF_16_BYTE_ALIGNMENT);
  if (!target || target->data() == nullptr) return E_OUTOFMEMORY;
  DWORD offset = 0;
  for (const auto& buffer : buffers_) {
    BYTE* source = nullptr;
    DWORD length = 0;
    if (const HRESULT hr = buffer->Lock(&source, nullptr, &length); FAILED(hr)) return hr;
    // Another owner may have grown a buffer since it was measured; what was measured is what fits.
    length = std::min(length, total - offset);
    if (length != 0) std::memcpy(target->data() + offset, source, length);
    offset += length;
    buffer->Unlock();
  }
  target->SetFilledLength(total);
  *joined = std::move(target);
  return S_OK;
}

}  // namespace winsim
