#pragma once

// Purging and restarting I/O queues. Included through platform/kmdf.h only.

#include "platform/kmdf/wdf_queue.h"

using WDFCONTEXT = PVOID;
using EVT_WDF_IO_QUEUE_STATE = VOID(WDFQUEUE Queue, WDFCONTEXT Context);
using PFN_WDF_IO_QUEUE_STATE = EVT_WDF_IO_QUEUE_STATE*;

// The queue stops taking requests (new ones complete with STATUS_INVALID_DEVICE_STATE, forwarding to
// it gives STATUS_WDF_BUSY) and the requests waiting in it are cancelled. The synchronous form returns
// once the requests the queue presented have left the driver; the other calls PurgeComplete then, on
// some thread. The stand-in does not cancel driver-owned cancelable requests here.
VOID WdfIoQueuePurgeSynchronously(WDFQUEUE Queue);
VOID WdfIoQueuePurge(WDFQUEUE Queue, PFN_WDF_IO_QUEUE_STATE PurgeComplete, WDFCONTEXT Context);
// The queue takes requests again.
VOID WdfIoQueueStart(WDFQUEUE Queue);
