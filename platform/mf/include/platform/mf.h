#pragma once

// Media Foundation's platform objects (startup, attribute stores, media types, samples and memory
// buffers, events and event queues, presentation and stream descriptors, the media source and stream
// interfaces) and the transforms our code creates: the colour converter, the software H.264 encoder with
// its codec properties, the software H.264 decoder and the hardware encoders, which MFTEnumEx finds. On
// Windows this is the SDK; elsewhere it declares the stand-in in platform/mf/sim with the SDK's names, GUID
// and HRESULT values and interface chains, limited to what our code calls. Tests drive the stand-in through
// platform/sim/mf_control.h.

#include "platform/com.h"

#if defined(_WIN32)
#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <wmcodecdsp.h>
// After the others: ksmedia.h before strmif.h (which wmcodecdsp.h pulls in) defines its types twice.
#include <ksmedia.h>

// mingw-w64's strmif.h declares ICodecAPI without the IID that __uuidof reads (its icodecapi.h has it but
// cannot be included with strmif.h).
QUORV_DECLARE_INTERFACE(ICodecAPI, IUnknown, "901db4c7-31ce-41a2-85dc-8fa0bf41b8da");

// The SDK names the software H.264 encoder's class both ways; mingw-w64 has only CLSID_CMSH264EncoderMFT.
inline constexpr CLSID CLSID_MSH264EncoderMFT =
    quorv_com_detail::parse_guid("6ca50344-051a-4ded-9779-a43305165e35");
#else
#include "platform/mf/codec_api.h"
#include "platform/mf/dxgi_device_manager.h"
#include "platform/mf/dxgi_surface_buffer.h"
#include "platform/mf/mf_activate.h"
#include "platform/mf/mf_api.h"
#include "platform/mf/mf_events.h"
#include "platform/mf/mf_media_source.h"
#include "platform/mf/mf_objects.h"
#include "platform/mf/mf_transform.h"
#endif

#include "platform/mf/encoder_sample_additions.h"
#include "platform/mf/media_source_additions.h"
