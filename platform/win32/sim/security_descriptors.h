#pragma once

// The descriptors ConvertStringSecurityDescriptorToSecurityDescriptorW hands out, as the creating calls
// take them from SECURITY_ATTRIBUTES and as objects keep them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "platform/sim/security_control.h"
#include "platform/win32.h"

namespace winsim::detail {

// The self-relative descriptor `attributes` carries, copied; empty for none (null attributes or a null
// descriptor: the object gets the default security). ERROR_INVALID_SECURITY_DESCR for a pointer that is
// no descriptor this process made and has not freed: Windows would read whatever lies there.
DWORD creation_security(const SECURITY_ATTRIBUTES* attributes, std::vector<std::uint8_t>& bytes);

// The DACL of self-relative descriptor bytes a creating call took; null for no bytes or no DACL.
std::optional<std::vector<AccessEntry>> dacl_of(std::span<const std::uint8_t> bytes);

// LocalFree's part: forgets a descriptor block before it is freed, so that a later use of it is caught.
void forget_security_descriptor(const void* block);

}  // namespace winsim::detail
