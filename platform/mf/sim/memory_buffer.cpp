#include "memory_buffer.h"

#include <cstdint>
#include <new>

namespace winsim {

MemoryBuffer::MemoryBuffer(DWORD max_length, DWORD alignment_mask) : max_length_(max_length) {
  // Over-allocates by the mask so that an aligned start always leaves max_length bytes.
  const std::size_t bytes = std::size_t{max_length} + alignment_mask + 1;
  storage_.reset(new (std::nothrow) BYTE[bytes]);
  if (!storage_) return;
  const auto start = reinterpret_cast<std::uintptr_t>(storage_.get());
  data_ = storage_.get() + ((alignment_mask + 1 - (start & alignment_mask)) & alignment_mask);
}

HRESULT MemoryBuffer::Enter(std::string_view operation) {
  return detail::ScriptedHResult(operation, TargetOf(static_cast<IMFMediaBuffer*>(this)));
}

HRESULT MemoryBuffer::Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::Lock"); scripted != S_OK) return scripted;
  if (ppbBuffer == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  ++locks_;
  *ppbBuffer = data_;
  if (pcbMaxLength != nullptr) *pcbMaxLength = max_length_;
  if (pcbCurrentLength != nullptr) *pcbCurrentLength = current_length_;
  return S_OK;
}

HRESULT MemoryBuffer::Unlock() {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::Unlock"); scripted != S_OK) return scripted;
  std::lock_guard lock(mutex_);
  // Windows only calls an unbalanced Unlock an error; refusing it catches the bug in our code.
  if (locks_ == 0) return E_UNEXPECTED;
  --locks_;
  return S_OK;
}

HRESULT MemoryBuffer::GetCurrentLength(DWORD* pcbCurrentLength) {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::GetCurrentLength"); scripted != S_OK) return scripted;
  if (pcbCurrentLength == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *pcbCurrentLength = current_length_;
  return S_OK;
}

HRESULT MemoryBuffer::SetCurrentLength(DWORD cbCurrentLength) {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::SetCurrentLength"); scripted != S_OK) return scripted;
  if (cbCurrentLength > max_length_) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  current_length_ = cbCurrentLength;
  return S_OK;
}

void MemoryBuffer::SetFilledLength(DWORD length) {
  std::lock_guard lock(mutex_);
  current_length_ = length;
}

HRESULT MemoryBuffer::GetMaxLength(DWORD* pcbMaxLength) {
  if (const HRESULT scripted = Enter("IMFMediaBuffer::GetMaxLength"); scripted != S_OK) return scripted;
  if (pcbMaxLength == nullptr) return E_POINTER;
  *pcbMaxLength = max_length_;
  return S_OK;
}

}  // namespace winsim
