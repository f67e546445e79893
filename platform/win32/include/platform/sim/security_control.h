#pragma once

// What the stand-in reads of security descriptors, for tests and for the other stand-in areas that take
// SDDL text (a driver's device): the one SDDL reader, and the DACL each named object was created with.
// System code never includes this header.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace winsim {

struct AccessEntry {
  bool allow = true;
  // A well-known account's SDDL alias ("SY", "BA", "LS", ...), however the descriptor wrote its SID.
  std::u16string account;
  // The access mask as the entry gives it; generic rights stay generic.
  std::uint32_t rights = 0;
  friend bool operator==(const AccessEntry&, const AccessEntry&) = default;
};

struct SddlDescriptor {
  std::optional<std::u16string> owner;  // aliases, as for entries
  std::optional<std::u16string> group;
  // Null when the text has no D: part, which leaves the object open to everyone.
  std::optional<std::vector<AccessEntry>> dacl;
  bool dacl_protected = false;  // the P flag
};

// SDDL text as ConvertStringSecurityDescriptorToSecurityDescriptorW reads it; the Win32 error it would
// fail with otherwise.
std::expected<SddlDescriptor, DWORD> ParseSddl(std::u16string_view text);

// The DACL of the descriptor a named object's creator gave: an event or file mapping ("Global\NAME", as
// the calls take the name) that this process can open, or a pipe ("\\.\pipe\NAME") this process serves.
// Null for an object made without a descriptor or with one without a DACL; ERROR_FILE_NOT_FOUND when
// there is no such object.
std::expected<std::optional<std::vector<AccessEntry>>, DWORD> CreationDacl(std::u16string_view name);

}  // namespace winsim
