#pragma once

// Purging and restarting a queue. Included through platform/kmdf.h only.

#include "platform/kmdf/wdf_queue.h"

using WDFCONTEXT = PVOID;

using EVT_WDF_IO_QUEUE_STATE = VOID(WDFQUEUE Queue, WDFCONTEXT Context);
using PFN_WDF_IO_QUEUE_STATE = EVT_WDF_IO_QUEUE_STATE*;

// The queue stops accepting requests: new ones from the I/O manager are cancelled, and forwarding one to
// it fails with STATUS_WDF_BUSY. Requests waiting in it are cancelled (EvtIoCanceledOnQueue, else completed
// with STATUS_CANCELLED), and so are cancelable ones it presented to the driver. The synchronous form
// returns, and the other calls PurgeComplete, once every request the queue presented has been completed.
// Neither may be called from a callback of a request the queue presented.
VOID WdfIoQueuePurgeSynchronously(WDFQUEUE Queue);
VOID WdfIoQueuePurge(WDFQUEUE Queue, PFN_WDF_IO_QUEUE_STATE PurgeComplete, WDFCONTEXT Context);
// Accepts and dispatches requests again.
VOID WdfIoQueueStart(WDFQUEUE Queue);
