#pragma once

// The security descriptor a driver gives its device in SDDL, as far as the I/O manager's access check
// on opening it goes: the DACL's allow and deny entries for the well-known accounts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winsim::kmdf::detail {

struct AccessEntry {
  bool allow = true;
  std::u16string account;  // a well-known SID's SDDL alias: "SY", "BA", "WD", ...
};

// The DACL of an SDDL string ("D:P(A;;GA;;;SY)(A;;GA;;;BA)"); nothing for a string that is no valid
// SDDL with a DACL of allow and deny entries for well-known accounts.
std::optional<std::vector<AccessEntry>> parse_sddl_dacl(std::u16string_view sddl);

// Whether the calling thread may open a device with this DACL. A thread impersonating a console user
// is that plain interactive user (WD, AU, IU, BU); otherwise it acts as the process, which runs as the
// host's service does, as LocalSystem (SY, BA, WD, AU). Every right an entry names counts as the access
// CreateFileW asks for; a matching deny entry wins over an allow entry, and no match denies.
bool caller_admitted(const std::vector<AccessEntry>& dacl);

}  // namespace winsim::kmdf::detail
