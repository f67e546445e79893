#pragma once

// The Windows Runtime's restricted-error mechanism: RoOriginateErrorW makes an error object that answers
// IRestrictedErrorInfo and IErrorInfo and leaves it as the thread's error information, so a caller finds
// it through GetRestrictedErrorInfo and through GetErrorInfo alike. combase has these calls; mingw-w64
// declares none of them, so both sides declare them here. Included through platform/com.h only.

QUORV_INTERFACES_BEGIN

// The details of an originated error. `description` is the system's text for the code,
// `restrictedDescription` the text the originator gave; each is a BSTR of the caller's own, null where there
// is none.
struct IRestrictedErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                                    BSTR* restrictedDescription, BSTR* capabilitySid) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;

 protected:
  ~IRestrictedErrorInfo() = default;
};
QUORV_DECLARE_INTERFACE(IRestrictedErrorInfo, IUnknown, "82BA7092-4C88-427D-A7BC-16DD93FEB67E");

QUORV_INTERFACES_END

#if defined(_WIN32)
extern "C" __declspec(dllimport) HRESULT WINAPI
    GetRestrictedErrorInfo(IRestrictedErrorInfo** ppRestrictedErrorInfo);

// combase's RoOriginateErrorW, looked up when first called. Wine 8 exports the name as an unimplemented
// entry that ends the process when called, and originates no restricted errors at all; there the call
// answers FALSE, as a runtime that originates nothing does, so that callers take their fallback.
inline BOOL RoOriginateErrorW(HRESULT error, UINT cchMax, PCWSTR message) {
  using Originate = BOOL(WINAPI*)(HRESULT, UINT, PCWSTR);
  static const Originate originate = []() -> Originate {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) return nullptr;
    const HMODULE combase = LoadLibraryW(L"combase.dll");
    if (combase == nullptr) return nullptr;
    return reinterpret_cast<Originate>(reinterpret_cast<void*>(GetProcAddress(combase, "RoOriginateErrorW")));
  }();
  return originate != nullptr ? originate(error, cchMax, message) : FALSE;
}
#else
// Originates `error` with `message`: at most `cchMax` characters of it (up to its first NUL when 0), and
// never more than 511, the 512 the system keeps counting the NUL. A success code, or a message that is
// empty after that, originates nothing and answers FALSE; a null message stands for the system's text for
// the code. The new object replaces the thread's error information, as SetErrorInfo would, when the thread
// can use an apartment; on a thread outside every apartment the call still answers TRUE but attaches
// nothing.
BOOL RoOriginateErrorW(HRESULT error, UINT cchMax, PCWSTR message);
// Hands the thread's error object over and clears it, as GetErrorInfo does: S_OK with it when it answers
// IRestrictedErrorInfo; S_FALSE with null when there is none, or when it is another kind of error object,
// which is cleared all the same.
HRESULT GetRestrictedErrorInfo(IRestrictedErrorInfo** ppRestrictedErrorInfo);
#endif
