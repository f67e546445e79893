// Memory descriptor lists over the stand-in's flat memory.

#include <cstdint>
#include <new>

#include "object.h"
#include "platform/sim/call_script.h"

namespace {

constexpr std::uintptr_t kPageSize = 0x1000;

// Both calls answer a failure with null, whatever code the script names.
bool scripted_failure(std::string_view operation, const void* target) {
  return winsim::detail::OnCall(operation, winsim::TargetOf(target)).failed();
}

CSHORT pages_spanned(std::uintptr_t address, ULONG length) {
  const std::uintptr_t first = address / kPageSize;
  const std::uintptr_t last = (address + (length == 0 ? 0 : length - 1)) / kPageSize;
  return static_cast<CSHORT>(last - first + 1);
}

}  // namespace

PMDL IoAllocateMdl(PVOID VirtualAddress, ULONG Length, BOOLEAN SecondaryBuffer, BOOLEAN ChargeQuota,
                   PIRP Irp) {
  UNREFERENCED_PARAMETER(SecondaryBuffer);
  UNREFERENCED_PARAMETER(ChargeQuota);
  if (Irp != nullptr) winsim::kmdf::detail::framework_violation("IoAllocateMdl with an IRP to chain it to");
  if (scripted_failure("IoAllocateMdl", VirtualAddress)) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(VirtualAddress);
  const CSHORT pages = pages_spanned(address, Length);
  // The page frame numbers follow the header, as the kernel lays them out.
  const size_t size = sizeof(MDL) + static_cast<size_t>(pages) * sizeof(ULONG_PTR);
  auto* mdl = static_cast<PMDL>(::operator new(size, std::nothrow));
  if (mdl == nullptr) return nullptr;
  RtlZeroMemory(mdl, size);
  mdl->Size = static_cast<CSHORT>(size);
  mdl->StartVa = reinterpret_cast<PVOID>(address & ~(kPageSize - 1));
  mdl->ByteOffset = static_cast<ULONG>(address & (kPageSize - 1));
  mdl->ByteCount = Length;
  return mdl;
}

VOID MmBuildMdlForNonPagedPool(PMDL MemoryDescriptorList) {
  MemoryDescriptorList->MappedSystemVa = MmGetMdlVirtualAddress(MemoryDescriptorList);
  MemoryDescriptorList->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
}

VOID IoFreeMdl(PMDL Mdl) {
  ::operator delete(Mdl);
}

PVOID MmGetSystemAddressForMdlSafe(PMDL Mdl, ULONG Priority) {
  UNREFERENCED_PARAMETER(Priority);
  if (Mdl == nullptr)
    winsim::kmdf::detail::framework_violation("MmGetSystemAddressForMdlSafe without an MDL");
  if (scripted_failure("MmGetSystemAddressForMdlSafe", Mdl)) return nullptr;
  if ((Mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) != 0)
    return Mdl->MappedSystemVa;
  if ((Mdl->MdlFlags & MDL_PAGES_LOCKED) == 0) {
    winsim::kmdf::detail::framework_violation("MmGetSystemAddressForMdlSafe on pages that are not locked");
  }
  Mdl->MappedSystemVa = MmGetMdlVirtualAddress(Mdl);
  Mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
  return Mdl->MappedSystemVa;
}
