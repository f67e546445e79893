#pragma once

// COM basics: HRESULT and its codes, GUIDs, IUnknown, __uuidof / IID_PPV_ARGS and ComPtr.
// On Windows this is the SDK and WRL. Elsewhere every interface is an abstract class with the SDK's
// method names and signatures, deriving in the SDK's chain, and declares its published IID next to it
// with QUORV_DECLARE_INTERFACE; that declaration is what __uuidof and the stand-in objects' QueryInterface
// read.

#if defined(_WIN32)
#include <unknwn.h>
#include <windows.h>
#include <wrl/client.h>
#else
#include <cstdint>
#include <type_traits>

#include "platform/win32.h"

using HRESULT = std::int32_t;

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

constexpr HRESULT HRESULT_FROM_WIN32(DWORD x) {
  return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                      : static_cast<HRESULT>((x & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;

inline BOOL IsEqualGUID(REFGUID rguid1, REFGUID rguid2) {
  return rguid1 == rguid2 ? TRUE : FALSE;
}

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

// What the platform layer knows of an interface type: its IID and the interface it derives from
// (void for IUnknown). Specialised once per interface by QUORV_DECLARE_INTERFACE.
template <class Interface>
struct quorv_interface_info;

namespace quorv_com_detail {

consteval std::uint32_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  throw "an IID holds only hexadecimal digits and dashes";
}

consteval std::uint32_t hex_field(const char* text, int digits) {
  std::uint32_t value = 0;
  for (int i = 0; i < digits; ++i) value = (value << 4) | hex_value(text[i]);
  return value;
}

// Reads the registry form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", the way IIDs are published, so that a
// declaration can be compared with the documentation by eye.
consteval GUID parse_guid(const char (&text)[37]) {
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
    throw "an IID is written xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  }
  GUID guid{};
  guid.Data1 = hex_field(text, 8);
  guid.Data2 = static_cast<std::uint16_t>(hex_field(text + 9, 4));
  guid.Data3 = static_cast<std::uint16_t>(hex_field(text + 14, 4));
  constexpr int kByteOffsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(hex_field(text + kByteOffsets[i], 2));
  return guid;
}

}  // namespace quorv_com_detail

// Declares an interface's published IID and the interface it derives from; placed at global scope
// right after the interface.
#define QUORV_DECLARE_INTERFACE(interface_type, base_type, iid_text)                         \
  template <>                                                                                \
  struct quorv_interface_info<interface_type> {                                              \
    static_assert(std::is_void_v<base_type> || std::is_base_of_v<base_type, interface_type>, \
                  #interface_type " must derive from " #base_type);                          \
    using base = base_type;                                                                  \
    static constexpr IID iid = quorv_com_detail::parse_guid(iid_text);                       \
  }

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
#endif
