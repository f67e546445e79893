#pragma once

// Media buffers over Direct3D 11 textures, as MFCreateDXGISurfaceBuffer makes them in the stand-in.
// Included through platform/mf.h only.

#include "platform/com.h"
#include "platform/d3d11.h"
#include "platform/mf/mf_objects.h"

QUORV_INTERFACES_BEGIN

// The texture and subresource behind a buffer.
struct IMFDXGIBuffer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetResource(REFIID riid, LPVOID* ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSubresourceIndex(UINT* puSubresource) = 0;

 protected:
  ~IMFDXGIBuffer() = default;
};
QUORV_DECLARE_INTERFACE(IMFDXGIBuffer, IUnknown, "e7174cfa-1c9e-48b1-8866-626226bfc258");

QUORV_INTERFACES_END

// `riid` names the surface's interface and must be ID3D11Texture2D's. The buffer holds a reference to the
// texture; its maximum length is the subresource's bytes with rows packed, and Lock hands out those rows
// packed (bottom row first with fBottomUpWhenLinear), copied through a mapping of the texture.
HRESULT MFCreateDXGISurfaceBuffer(REFIID riid, IUnknown* punkSurface, UINT uSubresourceIndex,
                                  BOOL fBottomUpWhenLinear, IMFMediaBuffer** ppBuffer);
