#pragma once

// Media Foundation's platform objects: startup, attribute stores, media types, samples and memory
// buffers. On Windows this is the SDK; elsewhere it declares the stand-in in platform/mf/sim with the SDK's
// names, GUID and HRESULT values and interface chains, limited to what our code calls. Tests drive the
// stand-in through platform/sim/mf_control.h.

#include "platform/com.h"

#if defined(_WIN32)
#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#else
#include "platform/mf/dxgi_surface_buffer.h"
#include "platform/mf/mf_api.h"
#include "platform/mf/mf_objects.h"
#endif
