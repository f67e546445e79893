#pragma once

// Memory descriptor lists: how a request names a buffer by its pages rather than by an address, and
// how a driver gets an address it may use for one. Included through platform/ntddk.h only.

#include "platform/kmdf/nt_types.h"

struct _IRP;
using IRP = _IRP;
using PIRP = _IRP*;
struct _EPROCESS;
using CSHORT = SHORT;

// The stand-in's memory is flat: a locked buffer's system address is the address it was described by.
struct _MDL {
  _MDL* Next;
  CSHORT Size;
  CSHORT MdlFlags;
  _EPROCESS* Process;
  PVOID MappedSystemVa;
  PVOID StartVa;
  ULONG ByteCount;
  ULONG ByteOffset;
};
using MDL = _MDL;
using PMDL = _MDL*;
static_assert(sizeof(MDL) == 48 && offsetof(MDL, MdlFlags) == 10 && offsetof(MDL, MappedSystemVa) == 24 &&
              offsetof(MDL, StartVa) == 32 && offsetof(MDL, ByteCount) == 40 &&
              offsetof(MDL, ByteOffset) == 44);

inline constexpr CSHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;
inline constexpr CSHORT MDL_PAGES_LOCKED = 0x0002;
inline constexpr CSHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004;
inline constexpr CSHORT MDL_ALLOCATED_FIXED_SIZE = 0x0008;

enum MM_PAGE_PRIORITY : ULONG {
  LowPagePriority = 0,
  NormalPagePriority = 16,
  HighPagePriority = 32,
};
// Flags that go with the priority of a mapping.
inline constexpr ULONG MdlMappingNoExecute = 0x40000000;

inline PVOID MmGetMdlVirtualAddress(PMDL Mdl) {
  return static_cast<PUCHAR>(Mdl->StartVa) + Mdl->ByteOffset;
}
inline ULONG MmGetMdlByteCount(PMDL Mdl) {
  return Mdl->ByteCount;
}

// Describes the buffer; with a non-null Irp the stand-in refuses (it has no IRPs to chain it to). Null
// when the pool is exhausted (scriptable as "IoAllocateMdl").
PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer, BOOLEAN ChargeQuota,
                   PIRP Irp);
// The buffer is resident and already mapped: its system address becomes usable.
VOID MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList);
VOID IoFreeMdl(PMDL Mdl);
// The buffer's system address, mapping it on first use; null when no mapping can be made (scriptable as
// "MmGetSystemAddressForMdlSafe"). Priority is an MM_PAGE_PRIORITY with mapping flags such as
// MdlMappingNoExecute. An MDL whose pages are neither locked nor from non-paged pool is a violation.
PVOID MmGetSystemAddressForMdlSafe(PMDL Mdl, ULONG Priority);
