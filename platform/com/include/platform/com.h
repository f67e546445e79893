#pragma once

// COM basics: HRESULT and its codes, GUIDs, IUnknown, __uuidof / IID_PPV_ARGS, ComPtr, apartments,
// CoCreateInstance, VARIANT, and what an in-process server's objects answer: IClassFactory, IInspectable,
// IAgileObject with the free-threaded marshaler, weak references, the thread's error information with
// BSTR and the restricted errors the Windows Runtime originates, and the task allocator. Stand-in calls
// are steered through platform/sim/com_control.h.
// On Windows this is the SDK and WRL. Elsewhere every interface is an abstract class with the SDK's
// method names and signatures, deriving in the SDK's chain. On both sides an interface that the SDK (or
// mingw-w64) lacks declares its published IID next to it with QUORV_DECLARE_INTERFACE, which is what
// __uuidof reads. COM objects are written with quorv::com::RuntimeClass (platform/com_object.h).

#if defined(_WIN32)
#include <unknwn.h>
#include <windows.h>
// WIN32_LEAN_AND_MEAN leaves the apartment calls (CoInitializeEx, CoUninitialize) out of windows.h.
#include <objbase.h>
// VariantInit and VariantClear, BSTR and the error information; windows.h leaves them out too.
#include <inspectable.h>
#include <oleauto.h>
#include <wrl/client.h>

#include "platform/com/interface_declaration.h"
#include "platform/com/weak_reference.h"
#else
#include <cstdint>
#include <type_traits>

#include "platform/guiddef.h"
#include "platform/win32.h"

constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);

constexpr HRESULT HRESULT_FROM_WIN32(DWORD x) {
  return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                      : static_cast<HRESULT>((x & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE

// Everything a COM object derives from. Objects die through Release, never through delete on an
// interface pointer. A virtual destructor would add table slots that Windows' layout does not have, so
// every interface gets a protected one instead: deleting through an interface does not compile.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

#include "platform/com/interface_declaration.h"

QUORV_DECLARE_INTERFACE(IUnknown, void, "00000000-0000-0000-C000-000000000046");

// Like the compiler intrinsic, takes a type or an expression; __typeof__ accepts both.
#define __uuidof(type_or_expression) \
  (::quorv_interface_info<std::remove_cv_t<__typeof__(type_or_expression)>>::iid)

template <class Interface>
void** IID_PPV_ARGS_Helper(Interface** pp) {
  static_assert(std::is_base_of_v<IUnknown, Interface>,
                "IID_PPV_ARGS needs a pointer to an interface pointer");
  return reinterpret_cast<void**>(pp);
}

#define IID_PPV_ARGS(ppType) __uuidof(**(ppType)), IID_PPV_ARGS_Helper(ppType)

#include "platform/com_ptr.h"

// Apartments. A thread joins one with its first successful CoInitializeEx and leaves it with the
// CoUninitialize that balances the last one; asking for the other kind meanwhile is RPC_E_CHANGED_MODE.
enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
};

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();

// Classes of the stand-in live in the process, as in-process servers do; the calling thread needs an
// apartment (its own, or the process's multithreaded one).
enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
};

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/com/inspectable.h"
#include "platform/com/marshaling.h"
#include "platform/com/task_memory.h"
#include "platform/com/variant.h"
#include "platform/com/weak_reference.h"
#endif

#include "platform/com/restricted_error_info.h"
