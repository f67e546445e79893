#pragma once

// QUORV_DECLARE_INTERFACE(interface, base, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx") attaches an interface's
// published IID to its type, written in the registry form so that it can be compared with the
// documentation by eye, and checks that the interface derives from the base the SDK names. On Windows it
// is mingw-w64's __CRT_UUID_DECL, for the interfaces mingw-w64 lacks; on the stand-in side it is the
// table that our __uuidof reads. Placed at global scope right after the interface.

#include <cstdint>
#include <type_traits>

namespace quorv_com_detail {

// Never defined and not constexpr: reaching one while an IID is parsed at compile time stops the build
// with its name as the message. (A throw would say the same but is not allowed where exceptions are off,
// as in drivers that include these headers.)
void an_iid_holds_only_hexadecimal_digits_and_dashes();
void an_iid_is_written_xxxxxxxx_xxxx_xxxx_xxxx_xxxxxxxxxxxx();

consteval std::uint32_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  an_iid_holds_only_hexadecimal_digits_and_dashes();
  return 0;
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
    an_iid_is_written_xxxxxxxx_xxxx_xxxx_xxxx_xxxxxxxxxxxx();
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

// Interfaces declared by us sit between QUORV_INTERFACES_BEGIN and QUORV_INTERFACES_END. The SDK's IUnknown
// has a public non-virtual destructor, and a COM interface must not add a virtual one (it would add table
// slots Windows does not have), so the warning about such bases is off for these declarations only.
#if defined(_WIN32)
#define QUORV_INTERFACES_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wnon-virtual-dtor\"")
#define QUORV_INTERFACES_END _Pragma("GCC diagnostic pop")
#else
// The stand-in's IUnknown has a protected destructor, so nothing needs silencing.
#define QUORV_INTERFACES_BEGIN
#define QUORV_INTERFACES_END
#endif

#if defined(_WIN32)
#define QUORV_DECLARE_INTERFACE(interface_type, base_type, iid_text)                                    \
  static_assert(std::is_base_of_v<base_type, interface_type>,                                           \
                #interface_type " must derive from " #base_type);                                       \
  __CRT_UUID_DECL(                                                                                      \
      interface_type, quorv_com_detail::parse_guid(iid_text).Data1,                                     \
      quorv_com_detail::parse_guid(iid_text).Data2, quorv_com_detail::parse_guid(iid_text).Data3,       \
      quorv_com_detail::parse_guid(iid_text).Data4[0], quorv_com_detail::parse_guid(iid_text).Data4[1], \
      quorv_com_detail::parse_guid(iid_text).Data4[2], quorv_com_detail::parse_guid(iid_text).Data4[3], \
      quorv_com_detail::parse_guid(iid_text).Data4[4], quorv_com_detail::parse_guid(iid_text).Data4[5], \
      quorv_com_detail::parse_guid(iid_text).Data4[6], quorv_com_detail::parse_guid(iid_text).Data4[7])
#else
// What the stand-in knows of an interface type: its IID and the interface it derives from (void for
// IUnknown).
template <class Interface>
struct quorv_interface_info;

#define QUORV_DECLARE_INTERFACE(interface_type, base_type, iid_text)                         \
  template <>                                                                                \
  struct quorv_interface_info<interface_type> {                                              \
    static_assert(std::is_void_v<base_type> || std::is_base_of_v<base_type, interface_type>, \
                  #interface_type " must derive from " #base_type);                          \
    using base = base_type;                                                                  \
    static constexpr IID iid = quorv_com_detail::parse_guid(iid_text);                       \
  }
#endif
