// Error objects and the one each thread holds. An error object keeps its texts as BSTRs and hands out
// copies, so that what a caller frees is always its own.

#include "platform/com.h"
#include "platform/com_object.h"
#include "platform/sim/com_control.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/scripted_hresult.h"
#include "thread_error_info.h"

namespace {

using Microsoft::WRL::ComPtr;
using winsim::detail::OwnedBstr;

class ErrorObject final : public quorv::com::RuntimeClass<IErrorInfo, ICreateErrorInfo>,
                          public winsim::LiveCounted<ErrorObject> {
 public:
  HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
    if (pGUID == nullptr) return E_INVALIDARG;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override { return source_.CopyTo(pBstrSource); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override {
    return description_.CopyTo(pBstrDescription);
  }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override {
    return help_file_.CopyTo(pBstrHelpFile);
  }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
    if (pdwHelpContext == nullptr) return E_INVALIDARG;
    *pdwHelpContext = help_context_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) override { return source_.Assign(szSource); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) override {
    return description_.Assign(szDescription);
  }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) override {
    return help_file_.Assign(szHelpFile);
  }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override {
    help_context_ = dwHelpContext;
    return S_OK;
  }

 private:
  GUID guid_{};
  OwnedBstr source_;
  OwnedBstr description_;
  OwnedBstr help_file_;
  DWORD help_context_ = 0;
};

thread_local ComPtr<IErrorInfo> t_error_info;

}  // namespace

namespace winsim::detail {

void ReplaceThreadErrorInfo(IErrorInfo* error) {
  t_error_info = error;
}

IErrorInfo* TakeThreadErrorInfo() {
  return t_error_info.Detach();
}

}  // namespace winsim::detail

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  *pperrinfo = nullptr;
  if (const HRESULT hr = winsim::detail::ScriptedHResult("CreateErrorInfo"); FAILED(hr)) return hr;
  ComPtr<ErrorObject> object = quorv::com::Make<ErrorObject>();
  if (!object) return E_OUTOFMEMORY;
  *pperrinfo = object.Detach();
  return S_OK;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (const HRESULT hr = winsim::detail::ScriptedHResult("SetErrorInfo", winsim::TargetOf(perrinfo));
      FAILED(hr))
    return hr;
  if (dwReserved != 0) return E_INVALIDARG;
  winsim::detail::ReplaceThreadErrorInfo(perrinfo);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  *pperrinfo = nullptr;
  if (const HRESULT hr = winsim::detail::ScriptedHResult("GetErrorInfo"); FAILED(hr)) return hr;
  if (dwReserved != 0) return E_INVALIDARG;
  *pperrinfo = winsim::detail::TakeThreadErrorInfo();
  return *pperrinfo != nullptr ? S_OK : S_FALSE;
}

namespace winsim {

std::int64_t LiveErrorInfoCount() {
  return LiveCount<ErrorObject>() + detail::LiveRestrictedErrorCount();
}

}  // namespace winsim
