#pragma once

// Test control of the Direct3D 11, DXGI and D3DKMT stand-in. Only tests and demo tools include this.
//
// Adapters and outputs are those of the stand-in world (platform/sim/world.h). Scriptable operations, by
// the names platform/sim/call_script.h takes, and their targets:
//   "CreateDXGIFactory1"                        any
//   "IDXGIFactory1::EnumAdapters1"              the factory
//   "IDXGIAdapter::EnumOutputs", "IDXGIAdapter1::GetDesc1", "IDXGIAdapter2::GetDesc2"   the adapter
//   "IDXGIOutput::GetDesc"                      the output
//   "D3D11CreateDevice"                         the adapter passed in, or kNoAdapterTarget
//   "ID3D11Device::CreateTexture2D", "::CreateBuffer", "::CreateShaderResourceView",
//   "::CreateRenderTargetView", "::CreateVertexShader", "::CreatePixelShader", "::CreateSamplerState",
//   "IDXGIDevice::GetAdapter", "IDXGIDevice::SetGPUThreadPriority"
//                                               the device (its ID3D11Device pointer)
//   "ID3D11DeviceContext::Map", "::Unmap", "::CopyResource", "::UpdateSubresource"
//                                               the resource mapped, or copied to (its ID3D11Resource
//                                               pointer); a scripted CopyResource copies nothing
//   "ID3D11DeviceContext::Draw", "::IASetPrimitiveTopology", "::IASetInputLayout", "::VSSetShader",
//   "::PSSetShader", "::PSSetShaderResources", "::PSSetSamplers", "::PSSetConstantBuffers",
//   "::OMSetRenderTargets", "::RSSetViewports"
//                                               the context (its ID3D11DeviceContext pointer); a
//                                               scripted Draw draws nothing
//   "ID3D11VideoDevice::CreateVideoProcessorEnumerator", "::CreateVideoProcessor",
//   "::CreateVideoProcessorInputView", "::CreateVideoProcessorOutputView"
//                                               the device (its ID3D11Device pointer)
//   "ID3D11VideoContext::VideoProcessorBlt"     the context (its ID3D11DeviceContext pointer)
//   "ID3D11VideoContext::VideoProcessorSetStreamSourceRect", "::VideoProcessorSetStreamDestRect",
//   "::VideoProcessorSetStreamAutoProcessingMode", "ID3D11VideoContext1::VideoProcessorSetStreamColorSpace1",
//   "ID3D11VideoContext1::VideoProcessorSetOutputColorSpace1"
//                                               the processor; recorded only (they return nothing)
//   "D3DCompile"                                any
//   "D3DKMTSetProcessSchedulingPriorityClass"   the process handle
// A scripted failure returns the scripted code as the call's HRESULT (NTSTATUS for D3DKMT). The device's
// and the video device's Create calls also honour winsim::SucceedWithoutObject: S_OK and a null object.
//
// Draws run for real: D3DCompile turns HLSL into SPIR-V (with glslang) and Draw executes it on the
// process's Vulkan device (Mesa's CPU driver on machines without a GPU), writing into the planes that the
// bound render target views name before it returns. The first draw sets Vulkan up (a few tenths of a
// second) and the first draw of each pair of shaders and target formats compiles a pipeline (tens of
// milliseconds), so tests draw once before the cases they check. Where the stand-in differs:
// a constant buffer that glslang would lay out differently from Direct3D fails to compile, saying which
// member moved; D3DCompile's flags change nothing (matrices pack column-major); the vertex stage has no
// resources bound (what it declares reads as zeros); only the first mip level of each slice exists; a view of
// several slices renders into its first; an object bound to the context is unbound when its last reference
// goes, where Direct3D keeps it alive while bound.
//
// The video processor converts on the CPU, and only what the SDR encoders ask of it: a B8G8R8A8 input view
// (FourCC 0, first mip) to an NV12 render target, stream colour space DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709
// to output DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709 (BT.709 studio range, chroma the mean of each 2x2
// block), one progressive stream, source and destination rectangles of the same size (no scaling).
// Anything else fails with E_INVALIDARG, where Windows would convert. Output pixels outside the
// destination rectangle keep what they held rather than take the background colour.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "platform/d3d11.h"

namespace winsim {

// The target D3D11CreateDevice names when it is called without an adapter.
inline constexpr std::uintptr_t kNoAdapterTarget = 1;

// A device on the default adapter, as D3D11CreateDevice with no adapter and the hardware driver makes it;
// the caller holds the only reference. Empty when the world has no adapter.
Microsoft::WRL::ComPtr<ID3D11Device> CreateStandInDevice();

struct D3D11LiveObjects {
  std::int64_t devices = 0;
  std::int64_t textures = 0;
  std::int64_t factories = 0;
  std::int64_t adapters = 0;
  std::int64_t outputs = 0;
  std::int64_t views = 0;
  std::int64_t shaders = 0;
  std::int64_t buffers = 0;
  std::int64_t samplers = 0;
  friend bool operator==(const D3D11LiveObjects&, const D3D11LiveObjects&) = default;
  friend std::ostream& operator<<(std::ostream& out, const D3D11LiveObjects& live);
};

// Stand-in objects that have not been destroyed yet, for leak checks.
D3D11LiveObjects CountLiveD3D11Objects();

// Loses the device as a driver reset or an unplugged adapter would: from now on GetDeviceRemovedReason
// returns `reason` and creating resources fails with DXGI_ERROR_DEVICE_REMOVED. Objects made before
// stay valid to hold and release. Returns false when `device` is not a stand-in device.
bool RemoveDevice(ID3D11Device* device, HRESULT reason);

// The GPU thread priority IDXGIDevice::SetGPUThreadPriority last set on the device (0 until then), or
// nothing when `device` is not a stand-in device.
std::optional<INT> GpuThreadPriorityOf(ID3D11Device* device);

// The GPU scheduling priority class of this process: NORMAL until D3DKMTSetProcessSchedulingPriorityClass
// changes it.
D3DKMT_SCHEDULINGPRIORITYCLASS ProcessSchedulingPriorityClass();

// The pixels these controls read and write are those of a texture's first subresource, held as rows:
// B8G8R8A8 and Y410 4 bytes, R16G16B16A16_FLOAT 8 bytes and R16_UINT 2 bytes a pixel; NV12 (P010) one
// (two) bytes a luma sample, the luma rows followed by half as many rows of interleaved chroma, as the
// planes lie in memory on Windows. A texture starts with the initial data it was created with, or zeros.
// A mapped staging texture hands out its rows at a pitch rounded up to 256 bytes, as drivers align them;
// the first mip level of each slice maps, one subresource at a time.
struct TexturePixelLayout {
  UINT row_bytes = 0;
  UINT rows = 0;
  friend bool operator==(const TexturePixelLayout&, const TexturePixelLayout&) = default;
};

// Nothing when `texture` is not a stand-in texture.
std::optional<TexturePixelLayout> TexturePixelLayoutOf(ID3D11Texture2D* texture);
// Replaces the pixels with `layout.rows` rows of `layout.row_bytes` bytes each, `row_pitch` bytes apart in
// `rows`. Any thread may write while others read; each sees a whole picture. False when `texture` is
// not a stand-in texture or `row_pitch` is shorter than a row.
bool WriteTexturePixels(ID3D11Texture2D* texture, const void* rows, UINT row_pitch);
// The pixels, rows tightly packed; empty when `texture` is not a stand-in texture.
std::vector<std::uint8_t> ReadTexturePixels(ID3D11Texture2D* texture);

}  // namespace winsim
