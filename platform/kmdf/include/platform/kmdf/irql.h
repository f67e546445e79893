#pragma once

// Interrupt request levels. Included through platform/ntddk.h only. The stand-in keeps one level per
// thread: a thread starts at PASSIVE_LEVEL, holding a spin lock raises it to DISPATCH_LEVEL, and the
// callbacks that the framework documents at IRQL <= DISPATCH_LEVEL run at DISPATCH_LEVEL
// (platform/sim/kmdf_control.h lists them). A call that Windows allows only at a lower level ends the
// process with a framework violation naming the call and the level, as the kernel's bug check would.

#include "platform/kmdf/nt_types.h"

using KIRQL = UCHAR;
using PKIRQL = KIRQL*;

KIRQL KeGetCurrentIrql();
