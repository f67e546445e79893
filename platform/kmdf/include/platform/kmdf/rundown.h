#pragma once

// Run-down protection: a count of the threads inside a piece of state that its owner drains before
// tearing the state down. Included through platform/ntddk.h only.

#include "platform/kmdf/nt_types.h"

struct EX_RUNDOWN_REF {
  union {
    volatile ULONG_PTR Count;
    volatile PVOID Ptr;
  };
};
using PEX_RUNDOWN_REF = EX_RUNDOWN_REF*;
static_assert(sizeof(EX_RUNDOWN_REF) == 8);

VOID ExInitializeRundownProtection(PEX_RUNDOWN_REF RunRef);
// FALSE once the owner has started the run-down: the caller must not enter.
BOOLEAN ExAcquireRundownProtection(PEX_RUNDOWN_REF RunRef);
VOID ExReleaseRundownProtection(PEX_RUNDOWN_REF RunRef);
// Refuses every later acquisition and returns once every earlier one was released. IRQL <= APC_LEVEL.
VOID ExWaitForRundownProtectionRelease(PEX_RUNDOWN_REF RunRef);
