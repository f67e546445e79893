// The Windows Runtime's originated errors: an error object that answers IRestrictedErrorInfo beside
// IErrorInfo, attached where SetErrorInfo attaches its objects, so that a caller finds it with
// GetRestrictedErrorInfo and with GetErrorInfo alike. The stand-in follows the reporting flags Windows
// starts with: errors go to the thread's error information, and no debugger is told (there is none).

#include <algorithm>
#include <array>

#include "platform/com.h"
#include "platform/com_object.h"
#include "platform/sim/apartment.h"
#include "platform/sim/call_script.h"
#include "platform/sim/live_objects.h"
#include "platform/win32.h"
#include "thread_error_info.h"

namespace {

using Microsoft::WRL::ComPtr;
using winsim::detail::OwnedBstr;

// The system keeps 512 characters of a message, its terminating NUL among them.
constexpr UINT kKeptCharacters = 511;

class RestrictedError final : public quorv::com::RuntimeClass<IRestrictedErrorInfo, IErrorInfo>,
                              public winsim::LiveCounted<RestrictedError> {
 public:
  // Fails only when memory runs out for the texts.
  HRESULT Initialize(HRESULT error, const WCHAR* message, UINT length) {
    error_ = error;
    if (const HRESULT hr = system_text_.Assign(SystemText(error).data()); FAILED(hr)) return hr;
    return message != nullptr ? message_.Assign(message, length) : message_.Assign(SystemText(error).data());
  }

  HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error, BSTR* restrictedDescription,
                                            BSTR* capabilitySid) override {
    if (description == nullptr || error == nullptr || restrictedDescription == nullptr ||
        capabilitySid == nullptr)
      return E_POINTER;
    *capabilitySid = nullptr;
    *error = error_;
    if (const HRESULT hr = system_text_.CopyTo(description); FAILED(hr)) return hr;
    if (const HRESULT hr = message_.CopyTo(restrictedDescription); FAILED(hr)) {
      SysFreeString(*description);
      *description = nullptr;
      return hr;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) override {
    if (reference == nullptr) return E_POINTER;
    *reference = nullptr;
    return S_OK;
  }

  // To callers that know only IErrorInfo the originator's text is the description: that is what they
  // show beside the code.
  HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
    if (pGUID == nullptr) return E_INVALIDARG;
    *pGUID = GUID{};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override { return OwnedBstr().CopyTo(pBstrSource); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override {
    return message_.CopyTo(pBstrDescription);
  }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override {
    return OwnedBstr().CopyTo(pBstrHelpFile);
  }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
    if (pdwHelpContext == nullptr) return E_INVALIDARG;
    *pdwHelpContext = 0;
    return S_OK;
  }

 private:
  // The system's text for the code without its line end; E_FAIL's for a code it has none for.
  static std::array<WCHAR, kKeptCharacters + 1> SystemText(HRESULT error) {
    std::array<WCHAR, kKeptCharacters + 1> text{};
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(kFlags, nullptr, static_cast<DWORD>(error), 0, text.data(),
                                  static_cast<DWORD>(text.size()), nullptr);
    if (length == 0) {
      length = FormatMessageW(kFlags, nullptr, static_cast<DWORD>(E_FAIL), 0, text.data(),
                              static_cast<DWORD>(text.size()), nullptr);
    }
    while (length > 0 && (text[length - 1] == u'\r' || text[length - 1] == u'\n')) text[--length] = 0;
    return text;
  }

  HRESULT error_ = S_OK;
  OwnedBstr system_text_;
  OwnedBstr message_;
};

}  // namespace

BOOL RoOriginateErrorW(HRESULT error, UINT cchMax, PCWSTR message) {
  // A scripted failure answers as a runtime whose call is a stub does: nothing originated.
  if (winsim::detail::OnCall("RoOriginateErrorW", winsim::kAnyTarget).failed()) return FALSE;
  if (SUCCEEDED(error)) return FALSE;
  UINT length = 0;
  if (message != nullptr) {
    // Up to the first NUL, within the count the caller gave (0: no count) and what the system keeps.
    const UINT limit = cchMax == 0 ? kKeptCharacters : std::min(cchMax, kKeptCharacters);
    while (length < limit && message[length] != 0) ++length;
    if (length == 0) return FALSE;
  }
  ComPtr<RestrictedError> object = quorv::com::Make<RestrictedError>();
  // The error is reported all the same; only its object is lost.
  if (!object || FAILED(object->Initialize(error, message, length))) return TRUE;
  if (winsim::detail::ThreadCanUseApartment()) winsim::detail::ReplaceThreadErrorInfo(object.Get());
  return TRUE;
}

HRESULT GetRestrictedErrorInfo(IRestrictedErrorInfo** ppRestrictedErrorInfo) {
  if (ppRestrictedErrorInfo == nullptr) return E_POINTER;
  *ppRestrictedErrorInfo = nullptr;
  // Taken whatever its kind: another kind of error object is cleared from the thread too.
  ComPtr<IErrorInfo> error;
  *error.ReleaseAndGetAddressOf() = winsim::detail::TakeThreadErrorInfo();
  ComPtr<IRestrictedErrorInfo> restricted;
  if (!error || FAILED(error.As(&restricted))) return S_FALSE;
  *ppRestrictedErrorInfo = restricted.Detach();
  return S_OK;
}

namespace winsim::detail {

std::int64_t LiveRestrictedErrorCount() {
  return LiveCount<RestrictedError>();
}

}  // namespace winsim::detail
