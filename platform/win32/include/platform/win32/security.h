#pragma once

// Security descriptors written in SDDL, for the SECURITY_ATTRIBUTES of objects a process creates.
// Included through platform/win32.h only.

#include "platform/win32/types.h"

using PSECURITY_DESCRIPTOR = void*;
using PULONG = ULONG*;

inline constexpr DWORD SDDL_REVISION_1 = 1;

// Generic rights, which each kind of object maps to its own; GENERIC_READ and GENERIC_WRITE come with
// the file calls.
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;

inline constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
inline constexpr DWORD ERROR_NONE_MAPPED = 1332;
inline constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;

// A self-relative security descriptor built from SDDL text, in one block that LocalFree releases, and its
// size in bytes when SecurityDescriptorSize is not null. FALSE with ERROR_UNKNOWN_REVISION for a revision
// other than SDDL_REVISION_1, ERROR_INVALID_PARAMETER for text that is no SDDL, ERROR_NONE_MAPPED for an
// account that names no one. The stand-in reads owner (O:), group (G:) and DACL (D:) with its flags and
// allow and deny entries for the well-known accounts (by alias or SID); it refuses a SACL (S:) and
// object entries, which it does not model.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                          DWORD StringSDRevision,
                                                          PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                          PULONG SecurityDescriptorSize);
