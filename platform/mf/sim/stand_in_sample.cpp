#include "stand_in_sample.h"

#include <cstring>

namespace winsim {

using Microsoft::WRL::ComPtr;

HRESULT StandInSample::GetSampleTime(LONGLONG* phnsSampleTime) {
  if (const HRESULT scripted = Enter("IMFSample::GetSampleTime"); scripted != S_OK) return scripted;
  if (phnsSampleTime == nullptr) return E_POINTER;
  std::lock_guard lock(sample_mutex_);
  if (!time_) return MF_E_NO_SAMPLE_TIMESTAMP;
  *phnsSampleTime = *time_;
  return S_OK;
}

HRESULT StandInSample::SetSampleTime(LONGLONG hnsSampleTime) {
  if (const HRESULT scripted = Enter("IMFSample::SetSampleTime"); scripted != S_OK) return scripted;
  std::lock_guard lock(sample_mutex_);
  time_ = hnsSampleTime;
  return S_OK;
}

HRESULT StandInSample::GetSampleDuration(LONGLONG* phnsSampleDuration) {
  if (const HRESULT scripted = Enter("IMFSample::GetSampleDuration"); scripted != S_OK) return scripted;
  if (phnsSampleDuration == nullptr) return E_POINTER;
  std::lock_guard lock(sample_mutex_);
  if (!duration_) return MF_E_NO_SAMPLE_DURATION;
  *phnsSampleDuration = *duration_;
  return S_OK;
}

HRESULT StandInSample::SetSampleDuration(LONGLONG hnsSampleDuration) {
  if (const HRESULT scripted = Enter("IMFSample::SetSampleDuration"); scripted != S_OK) return scripted;
  std::lock_guard lock(sample_mutex_);
  duration_ = hnsSampleDuration;
  return S_OK;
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
  ComPtr<IMFMediaBuffer> target;
  if (const HRESULT hr = MFCreateMemoryBuffer(total, target.GetAddressOf()); FAILED(hr)) return hr;
  BYTE* destination = nullptr;
  if (const HRESULT hr = target->Lock(&destination, nullptr, nullptr); FAILED(hr)) return hr;
  DWORD offset = 0;
  HRESULT hr = S_OK;
  for (const auto& buffer : buffers_) {
    BYTE* source = nullptr;
    DWORD length = 0;
    hr = buffer->Lock(&source, nullptr, &length);
    if (FAILED(hr)) break;
    if (length != 0) std::memcpy(destination + offset, source, length);
    offset += length;
    buffer->Unlock();
  }
  target->Unlock();
  if (FAILED(hr)) return hr;
  if (const HRESULT set = target->SetCurrentLength(total); FAILED(set)) return set;
  *joined = std::move(target);
  return S_OK;
}

}  // namespace winsim
