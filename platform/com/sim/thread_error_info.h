#pragma once

// The one error object each thread holds, shared by SetErrorInfo and GetErrorInfo and by the Windows
// Runtime's restricted errors, which attach theirs to the same place. Stand-in code only.

#include <cstdint>

#include "platform/com.h"

namespace winsim::detail {

// Replaces the calling thread's error object (null clears it).
void ReplaceThreadErrorInfo(IErrorInfo* error);
// The calling thread's error object, handed over and cleared; null when there is none.
IErrorInfo* TakeThreadErrorInfo();
// Error objects RoOriginateErrorW made that are not yet released.
std::int64_t LiveRestrictedErrorCount();

// Owns one BSTR; a copy handed out is always the caller's own to free.
class OwnedBstr {
 public:
  OwnedBstr() = default;
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  ~OwnedBstr() { SysFreeString(text_); }

  // Null text clears it. `length` counts characters and may stop short of the text's end.
  HRESULT Assign(const OLECHAR* text, UINT length) {
    BSTR copy = nullptr;
    if (text != nullptr && (copy = SysAllocStringLen(text, length)) == nullptr) return E_OUTOFMEMORY;
    SysFreeString(text_);
    text_ = copy;
    return S_OK;
  }
  HRESULT Assign(const OLECHAR* text) {
    UINT length = 0;
    if (text != nullptr)
      while (text[length] != 0) ++length;
    return Assign(text, length);
  }

  // E_INVALIDARG for a null out pointer; a null BSTR when nothing was assigned.
  HRESULT CopyTo(BSTR* out) const {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (text_ == nullptr) return S_OK;
    *out = SysAllocStringLen(text_, SysStringLen(text_));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  BSTR text_ = nullptr;
};

}  // namespace winsim::detail
