#pragma once

// Spin locks and wait locks. Neither may be acquired again by the thread that holds it. Included through
// platform/kmdf.h only.

#include "platform/kmdf/wdf_object.h"

NTSTATUS WdfSpinLockCreate(PWDF_OBJECT_ATTRIBUTES SpinLockAttributes, WDFSPINLOCK* SpinLock);
VOID WdfSpinLockAcquire(WDFSPINLOCK SpinLock);
VOID WdfSpinLockRelease(WDFSPINLOCK SpinLock);

NTSTATUS WdfWaitLockCreate(PWDF_OBJECT_ATTRIBUTES LockAttributes, WDFWAITLOCK* Lock);
// Timeout in 100 ns units, negative for a relative time, as the kernel takes it; null waits forever and 0
// only tries. STATUS_TIMEOUT when the lock stayed taken.
NTSTATUS WdfWaitLockAcquire(WDFWAITLOCK Lock, PLONGLONG Timeout);
VOID WdfWaitLockRelease(WDFWAITLOCK Lock);
