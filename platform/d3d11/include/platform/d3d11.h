#pragma once

// Direct3D 11 and DXGI. On Windows this is the SDK; elsewhere it declares the stand-in in
// platform/d3d11/sim: the SDK's names, values, structure layouts and interface chains, limited to what
// our code calls. Tests drive the stand-in through platform/sim/d3d11_control.h.

#if defined(_WIN32)
#include "platform/com.h"

#include <d3d11.h>
#include <dxgi1_6.h>
#else
#include <cstddef>

#include "platform/com.h"

// DXGI.

enum DXGI_FORMAT {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
  DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
  DXGI_FORMAT_NV12 = 103,
  DXGI_FORMAT_P010 = 104,
  DXGI_FORMAT_FORCE_UINT = 0xffffffff,
};

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};

inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005);
inline constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = static_cast<HRESULT>(0x887A0006);
inline constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007);

// Direct3D 11.

enum D3D11_USAGE {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

struct D3D11_TEXTURE2D_DESC {
  UINT Width;
  UINT Height;
  UINT MipLevels;
  UINT ArraySize;
  DXGI_FORMAT Format;
  DXGI_SAMPLE_DESC SampleDesc;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
};
static_assert(sizeof(D3D11_TEXTURE2D_DESC) == 44 && offsetof(D3D11_TEXTURE2D_DESC, Format) == 16 &&
              offsetof(D3D11_TEXTURE2D_DESC, Usage) == 28 && offsetof(D3D11_TEXTURE2D_DESC, MiscFlags) == 40);

struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  UINT SysMemPitch;
  UINT SysMemSlicePitch;
};

static_assert(sizeof(D3D11_SUBRESOURCE_DATA) == 16);

struct ID3D11Device;
struct ID3D11Texture2D;

struct ID3D11DeviceChild : IUnknown {
  // Adds a reference to the device for the caller.
  virtual void GetDevice(ID3D11Device** ppDevice) = 0;

 protected:
  ~ID3D11DeviceChild() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11DeviceChild, IUnknown, "1841e5c8-16b0-489b-bcc8-44cfb0d5deae");

struct ID3D11Resource : ID3D11DeviceChild {
 protected:
  ~ID3D11Resource() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11Resource, ID3D11DeviceChild, "dc8e63f3-d12b-4952-b47b-5e45026a862d");

struct ID3D11Texture2D : ID3D11Resource {
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* pDesc) = 0;

 protected:
  ~ID3D11Texture2D() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11Texture2D, ID3D11Resource, "6f15aaf2-d208-4e89-9ab4-489535d34f9c");

struct ID3D11Device : IUnknown {
  // With ppTexture2D null only the arguments are checked: S_FALSE when they are valid.
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                  const D3D11_SUBRESOURCE_DATA* pInitialData,
                                  ID3D11Texture2D** ppTexture2D) = 0;
  // S_OK while the device works; after a loss, why it was lost (DXGI_ERROR_DEVICE_REMOVED, ...).
  virtual HRESULT GetDeviceRemovedReason() = 0;

 protected:
  ~ID3D11Device() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11Device, IUnknown, "db6f6ddb-ac77-4e88-8253-819df9bbf140");
#endif
