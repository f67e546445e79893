#pragma once

// Test control of the Media Foundation platform stand-in. Only tests and demo tools include this.
//
// Scriptable operations, by the names platform/sim/call_script.h takes, and their targets:
//   "MFStartup", "MFShutdown", "MFCreateAttributes", "MFCreateMediaType", "MFCreateSample",
//   "MFCreateMemoryBuffer", "MFCreateAlignedMemoryBuffer", "MFCreateDXGISurfaceBuffer"   any
//   "IMFAttributes::GetUINT32", "::GetUINT64", "::GetGUID", "::GetBlobSize", "::GetBlob", "::SetUINT32",
//   "::SetUINT64", "::SetGUID", "::SetBlob"        the object's IMFAttributes pointer, also for media
//                                                  types and samples
//   "IMFSample::GetSampleTime", "::SetSampleTime", "::GetSampleDuration", "::SetSampleDuration",
//   "::GetBufferCount", "::GetBufferByIndex", "::ConvertToContiguousBuffer", "::AddBuffer"   the sample
//   "IMFMediaBuffer::Lock", "::Unlock", "::GetCurrentLength", "::SetCurrentLength", "::GetMaxLength"
//                                                  the buffer, a memory or a DXGI surface buffer
//   "IMFDXGIBuffer::GetResource", "::GetSubresourceIndex"   the buffer (its IMFMediaBuffer pointer)
// A scripted failure returns the scripted code as the call's HRESULT and changes nothing.

#include <cstdint>
#include <iosfwd>

#include "platform/mf.h"

namespace winsim {

struct MFLiveObjects {
  std::int64_t attribute_stores = 0;
  std::int64_t media_types = 0;
  std::int64_t samples = 0;
  std::int64_t memory_buffers = 0;
  std::int64_t dxgi_surface_buffers = 0;
  friend bool operator==(const MFLiveObjects&, const MFLiveObjects&) = default;
  friend std::ostream& operator<<(std::ostream& out, const MFLiveObjects& live);
};

// Stand-in objects that have not been destroyed yet, for leak checks.
MFLiveObjects CountLiveMFObjects();

// How many MFStartup calls of this process no MFShutdown has balanced yet.
int MediaFoundationStartupCount();

}  // namespace winsim

namespace winsim::detail {

// What a stand-in call that needs a started platform answers first: S_OK, or
// MF_E_PLATFORM_NOT_INITIALIZED before MFStartup and after the last MFShutdown.
HRESULT RequireStartedPlatform();

}  // namespace winsim::detail
