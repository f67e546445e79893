#pragma once

// Direct3D 11 of the stand-in: device creation, the device, its immediate context, textures, views,
// shaders, constant buffers, samplers and the multithread protection of Direct3D 10 that a Direct3D 11 device
// also answers. Included through platform/d3d11.h only.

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

using FLOAT = float;

enum D3D11_BIND_FLAG {
  D3D11_BIND_VERTEX_BUFFER = 0x1,
  D3D11_BIND_INDEX_BUFFER = 0x2,
  D3D11_BIND_CONSTANT_BUFFER = 0x4,
  D3D11_BIND_SHADER_RESOURCE = 0x8,
  D3D11_BIND_STREAM_OUTPUT = 0x10,
  D3D11_BIND_RENDER_TARGET = 0x20,
  D3D11_BIND_DEPTH_STENCIL = 0x40,
  D3D11_BIND_UNORDERED_ACCESS = 0x80,
  D3D11_BIND_DECODER = 0x200,
  D3D11_BIND_VIDEO_ENCODER = 0x400,
};

// The pipeline's slot counts of feature level 11.
inline constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
inline constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
inline constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
inline constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;
inline constexpr UINT D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16;
inline constexpr UINT D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT = 4096;

struct D3D11_BUFFER_DESC {
  UINT ByteWidth;
  D3D11_USAGE Usage;
  UINT BindFlags;
  UINT CPUAccessFlags;
  UINT MiscFlags;
  UINT StructureByteStride;
};
static_assert(sizeof(D3D11_BUFFER_DESC) == 24);

struct D3D11_BOX {
  UINT left;
  UINT top;
  UINT front;
  UINT right;
  UINT bottom;
  UINT back;
};

enum D3D_SRV_DIMENSION {
  D3D_SRV_DIMENSION_UNKNOWN = 0,
  D3D_SRV_DIMENSION_TEXTURE2D = 4,
  D3D_SRV_DIMENSION_TEXTURE2DARRAY = 5,
  D3D11_SRV_DIMENSION_UNKNOWN = 0,
  D3D11_SRV_DIMENSION_TEXTURE2D = 4,
  D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
};
using D3D11_SRV_DIMENSION = D3D_SRV_DIMENSION;

struct D3D11_TEX2D_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
};

struct D3D11_TEX2D_ARRAY_SRV {
  UINT MostDetailedMip;
  UINT MipLevels;
  UINT FirstArraySlice;
  UINT ArraySize;
};

// The union holds the dimensions our code uses; its size is that of the SDK's, whose largest members
// are four UINTs as well.
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_SRV_DIMENSION ViewDimension;
  union {
    D3D11_TEX2D_SRV Texture2D;
    D3D11_TEX2D_ARRAY_SRV Texture2DArray;
  };
};
static_assert(sizeof(D3D11_SHADER_RESOURCE_VIEW_DESC) == 24 &&
              offsetof(D3D11_SHADER_RESOURCE_VIEW_DESC, Texture2D) == 8);

enum D3D11_RTV_DIMENSION {
  D3D11_RTV_DIMENSION_UNKNOWN = 0,
  D3D11_RTV_DIMENSION_TEXTURE2D = 4,
  D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
};

struct D3D11_TEX2D_RTV {
  UINT MipSlice;
};

struct D3D11_TEX2D_ARRAY_RTV {
  UINT MipSlice;
  UINT FirstArraySlice;
  UINT ArraySize;
};

struct D3D11_RENDER_TARGET_VIEW_DESC {
  DXGI_FORMAT Format;
  D3D11_RTV_DIMENSION ViewDimension;
  union {
    D3D11_TEX2D_RTV Texture2D;
    D3D11_TEX2D_ARRAY_RTV Texture2DArray;
  };
};
static_assert(sizeof(D3D11_RENDER_TARGET_VIEW_DESC) == 20 &&
              offsetof(D3D11_RENDER_TARGET_VIEW_DESC, Texture2DArray) == 8);

enum D3D11_FILTER {
  D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
  D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
  D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
};

enum D3D11_TEXTURE_ADDRESS_MODE {
  D3D11_TEXTURE_ADDRESS_WRAP = 1,
  D3D11_TEXTURE_ADDRESS_MIRROR = 2,
  D3D11_TEXTURE_ADDRESS_CLAMP = 3,
  D3D11_TEXTURE_ADDRESS_BORDER = 4,
  D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

enum D3D11_COMPARISON_FUNC {
  D3D11_COMPARISON_NEVER = 1,
  D3D11_COMPARISON_LESS = 2,
  D3D11_COMPARISON_EQUAL = 3,
  D3D11_COMPARISON_LESS_EQUAL = 4,
  D3D11_COMPARISON_GREATER = 5,
  D3D11_COMPARISON_NOT_EQUAL = 6,
  D3D11_COMPARISON_GREATER_EQUAL = 7,
  D3D11_COMPARISON_ALWAYS = 8,
};

inline constexpr FLOAT D3D11_FLOAT32_MAX = 3.402823466e+38f;

struct D3D11_SAMPLER_DESC {
  D3D11_FILTER Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU;
  D3D11_TEXTURE_ADDRESS_MODE AddressV;
  D3D11_TEXTURE_ADDRESS_MODE AddressW;
  FLOAT MipLODBias;
  UINT MaxAnisotropy;
  D3D11_COMPARISON_FUNC ComparisonFunc;
  FLOAT BorderColor[4];
  FLOAT MinLOD;
  FLOAT MaxLOD;
};
static_assert(sizeof(D3D11_SAMPLER_DESC) == 52);

enum D3D_PRIMITIVE_TOPOLOGY {
  D3D_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
  D3D_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
  D3D_PRIMITIVE_TOPOLOGY_LINELIST = 2,
  D3D_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
  D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
  D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
  D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
  D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
  D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
  D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
  D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};
using D3D11_PRIMITIVE_TOPOLOGY = D3D_PRIMITIVE_TOPOLOGY;

struct D3D11_VIEWPORT {
  FLOAT TopLeftX;
  FLOAT TopLeftY;
  FLOAT Width;
  FLOAT Height;
  FLOAT MinDepth;
  FLOAT MaxDepth;
};

struct ID3D11Device;
struct ID3D11Texture2D;
// Our code passes these only as null.
struct ID3D11ClassInstance;
struct ID3D11ClassLinkage;
struct ID3D11DepthStencilView;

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

struct ID3D11Buffer : ID3D11Resource {
  virtual void GetDesc(D3D11_BUFFER_DESC* pDesc) = 0;

 protected:
  ~ID3D11Buffer() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11Buffer, ID3D11Resource, "48570b85-d1ee-4fcd-a250-eb350722b037");

struct ID3D11Texture2D : ID3D11Resource {
  virtual void GetDesc(D3D11_TEXTURE2D_DESC* pDesc) = 0;

 protected:
  ~ID3D11Texture2D() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11Texture2D, ID3D11Resource, "6f15aaf2-d208-4e89-9ab4-489535d34f9c");

struct ID3D11View : ID3D11DeviceChild {
  // Adds a reference to the viewed resource for the caller.
  virtual void GetResource(ID3D11Resource** ppResource) = 0;

 protected:
  ~ID3D11View() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11View, ID3D11DeviceChild, "839d1216-bb2e-412b-b7f4-a9dbebe08ed1");

struct ID3D11ShaderResourceView : ID3D11View {
  virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc) = 0;

 protected:
  ~ID3D11ShaderResourceView() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11ShaderResourceView, ID3D11View, "b0e06fe0-8192-4e1a-b1ca-36d7414710b2");

struct ID3D11RenderTargetView : ID3D11View {
  virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* pDesc) = 0;

 protected:
  ~ID3D11RenderTargetView() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11RenderTargetView, ID3D11View, "dfdba067-0b8d-4865-875b-d7b4516cc164");

struct ID3D11VertexShader : ID3D11DeviceChild {
 protected:
  ~ID3D11VertexShader() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11VertexShader, ID3D11DeviceChild, "3b301d64-d678-4289-8897-22f8928b72f3");

struct ID3D11PixelShader : ID3D11DeviceChild {
 protected:
  ~ID3D11PixelShader() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11PixelShader, ID3D11DeviceChild, "ea82e40d-51dc-4f33-93d4-db7c9125ae8c");

struct ID3D11SamplerState : ID3D11DeviceChild {
  virtual void GetDesc(D3D11_SAMPLER_DESC* pDesc) = 0;

 protected:
  ~ID3D11SamplerState() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11SamplerState, ID3D11DeviceChild, "da6fea51-564c-4487-9810-f0d0f9b4e3a5");

// Our code draws without vertex buffers, so it only ever binds no input layout.
struct ID3D11InputLayout : ID3D11DeviceChild {
 protected:
  ~ID3D11InputLayout() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11InputLayout, ID3D11DeviceChild, "e4819ddc-4cf0-4025-bd26-5de82a3e07b7");

// The methods keep the SDK's relative order.
struct ID3D11DeviceContext : ID3D11DeviceChild {
  virtual void PSSetShaderResources(UINT StartSlot, UINT NumViews,
                                    ID3D11ShaderResourceView* const* ppShaderResourceViews) = 0;
  virtual void PSSetShader(ID3D11PixelShader* pPixelShader, ID3D11ClassInstance* const* ppClassInstances,
                           UINT NumClassInstances) = 0;
  virtual void PSSetSamplers(UINT StartSlot, UINT NumSamplers, ID3D11SamplerState* const* ppSamplers) = 0;
  virtual void VSSetShader(ID3D11VertexShader* pVertexShader, ID3D11ClassInstance* const* ppClassInstances,
                           UINT NumClassInstances) = 0;
  // Vertices are numbered from StartVertexLocation; the shaders make their positions from SV_VertexID.
  virtual void Draw(UINT VertexCount, UINT StartVertexLocation) = 0;
  // Staging textures map with the matching CPU access, dynamic buffers with WRITE_DISCARD; a mapped
  // subresource stays mapped, and cannot be mapped again, until Unmap.
  virtual HRESULT Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType, UINT MapFlags,
                      D3D11_MAPPED_SUBRESOURCE* pMappedResource) = 0;
  virtual void Unmap(ID3D11Resource* pResource, UINT Subresource) = 0;
  virtual void PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                    ID3D11Buffer* const* ppConstantBuffers) = 0;
  virtual void IASetInputLayout(ID3D11InputLayout* pInputLayout) = 0;
  virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) = 0;
  virtual void OMSetRenderTargets(UINT NumViews, ID3D11RenderTargetView* const* ppRenderTargetViews,
                                  ID3D11DepthStencilView* pDepthStencilView) = 0;
  virtual void RSSetViewports(UINT NumViewports, const D3D11_VIEWPORT* pViewports) = 0;
  // Copies every subresource between two resources of the same size and a compatible format; invalid
  // arguments copy nothing, and nothing tells the caller.
  virtual void CopyResource(ID3D11Resource* pDstResource, ID3D11Resource* pSrcResource) = 0;
  virtual void UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource, const D3D11_BOX* pDstBox,
                                 const void* pSrcData, UINT SrcRowPitch, UINT SrcDepthPitch) = 0;

 protected:
  ~ID3D11DeviceContext() = default;
};
QUORV_DECLARE_INTERFACE(ID3D11DeviceContext, ID3D11DeviceChild, "c0bfa96c-e089-44fb-8eaf-26f8796190da");

// The methods keep the SDK's relative order.
struct ID3D11Device : IUnknown {
  virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* pDesc, const D3D11_SUBRESOURCE_DATA* pInitialData,
                               ID3D11Buffer** ppBuffer) = 0;
  // With ppTexture2D null only the arguments are checked: S_FALSE when they are valid.
  virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                  const D3D11_SUBRESOURCE_DATA* pInitialData,
                                  ID3D11Texture2D** ppTexture2D) = 0;
  // A view of a planar texture names its plane by format: the luma format views the luma plane.
  virtual HRESULT CreateShaderResourceView(ID3D11Resource* pResource,
                                           const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                           ID3D11ShaderResourceView** ppSRView) = 0;
  virtual HRESULT CreateRenderTargetView(ID3D11Resource* pResource,
                                         const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                         ID3D11RenderTargetView** ppRTView) = 0;
  // The bytecode is what D3DCompile produced for a vertex (pixel) shader target.
  virtual HRESULT CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                     ID3D11ClassLinkage* pClassLinkage,
                                     ID3D11VertexShader** ppVertexShader) = 0;
  virtual HRESULT CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                    ID3D11ClassLinkage* pClassLinkage, ID3D11PixelShader** ppPixelShader) = 0;
  virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                     ID3D11SamplerState** ppSamplerState) = 0;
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

// pAdapter needs D3D_DRIVER_TYPE_UNKNOWN, and UNKNOWN needs an adapter. The device gets the first level of
// pFeatureLevels it supports (null: 11_0 down to 9_1). With ppDevice and ppImmediateContext both null only
// the arguments and the level are checked, and a success is S_FALSE.
HRESULT D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                          const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                          ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                          ID3D11DeviceContext** ppImmediateContext);
