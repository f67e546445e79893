#pragma once

// Direct3D 11 of the stand-in: device creation, the device, its immediate context, textures and the
// multithread protection of Direct3D 10 that a Direct3D 11 device also answers. Included through
// platform/d3d11.h only.

#include <cstddef>

#include "platform/com.h"
#include "platform/d3d11/dxgi.h"
#include "platform/win32.h"

enum D3D_DRIVER_TYPE {
  D3D_DRIVER_TYPE_UNKNOWN = 0,
  D3D_DRIVER_TYPE_HARDWARE = 1,
  D3D_DRIVER_TYPE_REFERENCE = 2,
  D3D_DRIVER_TYPE_NULL = 3,
  D3D_DRIVER_TYPE_SOFTWARE = 4,
  D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL {
  D3D_FEATURE_LEVEL_9_1 = 0x9100,
  D3D_FEATURE_LEVEL_9_2 = 0x9200,
  D3D_FEATURE_LEVEL_9_3 = 0x9300,
  D3D_FEATURE_LEVEL_10_0 = 0xa000,
  D3D_FEATURE_LEVEL_10_1 = 0xa100,
  D3D_FEATURE_LEVEL_11_0 = 0xb000,
  D3D_FEATURE_LEVEL_11_1 = 0xb100,
  D3D_FEATURE_LEVEL_12_0 = 0xc000,
  D3D_FEATURE_LEVEL_12_1 = 0xc100,
};

enum D3D11_CREATE_DEVICE_FLAG {
  D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
  D3D11_CREATE_DEVICE_DEBUG = 0x2,
  D3D11_CREATE_DEVICE_SWITCH_TO_REF = 0x4,
  D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8,
  D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
  D3D11_CREATE_DEVICE_DEBUGGABLE = 0x40,
  D3D11_CREATE_DEVICE_PREVENT_ALTERING_LAYER_SETTINGS_FROM_REGISTRY = 0x80,
  D3D11_CREATE_DEVICE_DISABLE_GPU_TIMEOUT = 0x100,
  D3D11_CREATE_DEVICE_VIDEO_SUPPORT = 0x800,
};

inline constexpr UINT D3D11_SDK_VERSION = 7;

enum D3D11_USAGE {
  D3D11_USAGE_DEFAULT = 0,
  D3D11_USAGE_IMMUTABLE = 1,
  D3D11_USAGE_DYNAMIC = 2,
  D3D11_USAGE_STAGING = 3,
};

enum D3D11_CPU_ACCESS_FLAG {
  D3D11_CPU_ACCESS_WRITE = 0x10000,
  D3D11_CPU_ACCESS_READ = 0x20000,
};

enum D3D11_MAP {
  D3D11_MAP_READ = 1,
  D3D11_MAP_WRITE = 2,
  D3D11_MAP_READ_WRITE = 3,
  D3D11_MAP_WRITE_DISCARD = 4,
  D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

enum D3D11_MAP_FLAG {
  D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000,
};

struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  UINT RowPitch;
  UINT DepthPitch;
};
static_assert(sizeof(D3D11_MAPPED_SUBRESOURCE) == 16 && offsetof(D3D11_MAPPED_SUBRESOURCE, RowPitch) == 8);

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

// The methods keep the SDK's relative order: Map and Unmap come early in its table, CopyResource later.
struct ID3D11DeviceContext : ID3D11DeviceChild {
  // Only staging resources with the matching CPU access map; a mapped subresource stays mapped, and
  // cannot be mapped again, until Unmap.
  virtual HRESULT Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                      D3D11_MAPPED_SUBRESOURCE* pMappedResource) = 0;
  virtual void Unmap(ID3D11Resource* pResource, UINT Subresource) = 0;
  // Copies every subresource between two resources of the same size and a compatible format; invalid
  // arguments copy nothing, and nothing tells the caller.
  virtual void CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) = 0;

 protected:
  ~ID3D11DeviceContext() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11DeviceContext, ID3D11DeviceChild, "c0bfa96c-e089-44fb-8eaf-26f8796190da");

struct ID3D11Device : IUnknown {
  // With ppTexture2D null only the arguments are checked: S_FALSE when they are valid.
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                  const D3D11_SUBRESOURCE_DATA* pInitialData,
                                  ID3D11Texture2D** ppTexture2D) = 0;
  // S_OK while the device works; after a loss, why it was lost (DXGI_ERROR_DEVICE_REMOVED, ...).
  virtual HRESULT GetDeviceRemovedReason() = 0;
  // Adds a reference to the device's one immediate context.
  virtual void GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) = 0;

 protected:
  ~ID3D11Device() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11Device, IUnknown, "db6f6ddb-ac77-4e88-8253-819df9bbf140");

// Serialises the use of a device and its immediate context from several threads.
struct ID3D10Multithread : IUnknown {
  // Returns the previous setting.
  virtual BOOL SetMultithreadProtected(BOOL bMTProtect) = 0;
  virtual BOOL GetMultithreadProtected() = 0;

 protected:
  ~ID3D10Multithread() = default;
};
QUORV_DECLARE_INTERFACE(ID3D10Multithread, IUnknown, "9b7e4e00-342c-4106-a19f-4f2704f689f0");

// The video side of a device and of its immediate context, which a Media Foundation device manager hands
// to decoders. Their methods join as our code calls them.
struct ID3D11VideoDevice : IUnknown {
 protected:
  ~ID3D11VideoDevice() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoDevice, IUnknown, "10ec4d5b-975a-4689-b9e4-d0aac30fe333");

struct ID3D11VideoContext : ID3D11DeviceChild {
 protected:
  ~ID3D11VideoContext() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VideoContext, ID3D11DeviceChild, "61f21c45-3c0e-4a74-9cea-67100d9ad5e4");

// pAdapter needs D3D_DRIVER_TYPE_UNKNOWN, and UNKNOWN needs an adapter. The device gets the first level of
// pFeatureLevels it supports (null: 11_0 down to 9_1). With ppDevice and ppImmediateContext both null only
// the arguments and the level are checked, and a success is S_FALSE.
HRESULT D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                          const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                          ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                          ID3D11DeviceContext** ppImmediateContext);
