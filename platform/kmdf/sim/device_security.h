#pragma once

// The security descriptor a driver gives its device in SDDL, as far as the I/O manager's access check
// on opening it goes: the DACL's allow and deny entries for the well-known accounts.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/sim/security_control.h"

namespace winsim::kmdf::detail {

using AccessEntry = winsim::AccessEntry;

// The DACL of a device's SDDL string ("D:P(A;;GA;;;SY)(A;;GA;;;BA)"), read by the Win32 stand-in's SDDL
// reader; nothing for a string that is no valid SDDL or starts with anything but its DACL.
std::optional<std::vector<AccessEntry>> parse_sddl_dacl(std::u16string_view sddl);

// Whether the calling thread may open a device with this DACL. A thread impersonating a console user
// is that plain interactive user (WD, AU, IU, BU); otherwise it acts as the process, which runs as the
// host's service does, as LocalSystem (SY, BA, WD, AU). Every right an entry names counts as the access
// CreateFileW asks for; a matching deny entry wins over an allow entry, and no match denies.
bool caller_admitted(const std::vector<AccessEntry>& dacl);

}  // namespace winsim::kmdf::detail
