#pragma once

// BSTR and the thread's error information, through which a failing call leaves a description beside
// its HRESULT. Included through platform/com.h only.

#include "platform/win32.h"

// A BSTR points at the text; the four bytes before it hold its length in bytes (without the terminating
// NUL that always follows the text), so it may hold NULs of its own. A null BSTR is the empty string.
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// Null for a null source or when memory runs out.
BSTR SysAllocString(const OLECHAR* psz);
// `ui` units copied from `strIn`, or left zeroed when `strIn` is null.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
void SysFreeString(BSTR bstrString);
// In characters; 0 for null.
UINT SysStringLen(BSTR pbstr);

QUORV_INTERFACES_BEGIN

// Every getter hands out a BSTR of its own that the caller frees; what was never set reads as null.
struct IErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};
QUORV_DECLARE_INTERFACE(IErrorInfo, IUnknown, "1CF2B120-547D-101B-8E65-08002B2BD119");

// The setters copy the text they are given.
struct ICreateErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};
QUORV_DECLARE_INTERFACE(ICreateErrorInfo, IUnknown, "22F03340-547D-101B-8E65-08002B2BD119");

QUORV_INTERFACES_END

// A new error object that answers ICreateErrorInfo and IErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// The calling thread keeps one error object: SetErrorInfo replaces it (null clears it). GetErrorInfo hands
// it over and clears it, S_FALSE with null when there is none. Other threads never see it. dwReserved is
// 0.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
