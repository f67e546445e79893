#pragma once

#include "driver.h"

// A transfer's data: the URB's buffer pointer, or else the system address of its MDL.
inline PUCHAR QuorvXusbTransferBuffer(PVOID Buffer, PMDL Mdl) {
  if (Buffer != nullptr) return static_cast<PUCHAR>(Buffer);
  if (Mdl == nullptr) return nullptr;
  return static_cast<PUCHAR>(MmGetSystemAddressForMdlSafe(Mdl, NormalPagePriority | MdlMappingNoExecute));
}
