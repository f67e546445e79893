/*
 * Declares the DXGI enums, descriptor structs and interfaces. A caller gets a factory from
 * CreateDXGIFactory1 and walks its adapters with EnumAdapters1, raising the index from 0 until
 * DXGI_ERROR_NOT_FOUND. It walks each adapter's outputs with EnumOutputs in the same way and reads
 * each object through its GetDesc call into the matching descriptor struct. A device reaches its
 * adapter the other way, through IDXGIDevice::GetAdapter. The static_asserts fix sizes and offsets
 * that hold only where SIZE_T and pointers are 8 bytes.
 */
#pragma once

// DXGI of the stand-in: adapters, their outputs, the factory that enumerates them and the DXGI side of a
// device. Included through platform/d3d11.h only.

#include <cstddef>

#include "platform/com.h"
#include "platform/win32.h"

// Only some formats are listed and the numbers have gaps, so a value is not an index into
// anything.
enum DXGI_FORMAT {
  DXGI_FORMAT_UNKNOWN = 0,
  DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
  DXGI_FORMAT_R10G10B10A2_UNORM = 24,
  DXGI_FORMAT_R10G10B10A2_UINT = 25,
  DXGI_FORMAT_R8G8B8A8_UNORM = 28,
  DXGI_FORMAT_R16G16_UNORM = 35,
  DXGI_FORMAT_R16G16_UINT = 36,
  DXGI_FORMAT_R8G8_UNORM = 49,
  DXGI_FORMAT_R8G8_UINT = 50,
  DXGI_FORMAT_R16_UNORM = 56,
  DXGI_FORMAT_R16_UINT = 57,
  DXGI_FORMAT_R8_UNORM = 61,
  DXGI_FORMAT_R8_UINT = 62,
  DXGI_FORMAT_B8G8R8A8_UNORM = 87,
  DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
  DXGI_FORMAT_Y410 = 101,
  DXGI_FORMAT_NV12 = 103,
  DXGI_FORMAT_P010 = 104,
  // This top value means the underlying type must hold any 32-bit unsigned value.
  DXGI_FORMAT_FORCE_UINT = 0xffffffff,
};

// A rate as a fraction, such as 30000/1001 for a frame rate just under 30 per second.
struct DXGI_RATIONAL {
  UINT Numerator;
  UINT Denominator;
};

// Colour spaces as the video processor names them: primaries, transfer, range and chroma siting.
enum DXGI_COLOR_SPACE_TYPE {
  DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 = 0,
  DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709 = 1,
  DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P601 = 6,
  DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709 = 8,
  DXGI_COLOR_SPACE_YCBCR_FULL_G22_LEFT_P709 = 9,
};

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};

// UNSPECIFIED, at 0, is kept apart from IDENTITY, at 1.
enum DXGI_MODE_ROTATION {
  DXGI_MODE_ROTATION_UNSPECIFIED = 0,
  DXGI_MODE_ROTATION_IDENTITY = 1,
  DXGI_MODE_ROTATION_ROTATE90 = 2,
  DXGI_MODE_ROTATION_ROTATE180 = 3,
  DXGI_MODE_ROTATION_ROTATE270 = 4,
};

// REMOTE and SOFTWARE are distinct bits, so the Flags fields below are tested with a bitwise and.
enum DXGI_ADAPTER_FLAG {
  DXGI_ADAPTER_FLAG_NONE = 0,
  DXGI_ADAPTER_FLAG_REMOTE = 1,
  DXGI_ADAPTER_FLAG_SOFTWARE = 2,
};

enum DXGI_GRAPHICS_PREEMPTION_GRANULARITY {
  DXGI_GRAPHICS_PREEMPTION_DMA_BUFFER_BOUNDARY = 0,
  DXGI_GRAPHICS_PREEMPTION_PRIMITIVE_BOUNDARY = 1,
  DXGI_GRAPHICS_PREEMPTION_TRIANGLE_BOUNDARY = 2,
  DXGI_GRAPHICS_PREEMPTION_PIXEL_BOUNDARY = 3,
  DXGI_GRAPHICS_PREEMPTION_INSTRUCTION_BOUNDARY = 4,
};

enum DXGI_COMPUTE_PREEMPTION_GRANULARITY {
  DXGI_COMPUTE_PREEMPTION_DMA_BUFFER_BOUNDARY = 0,
  DXGI_COMPUTE_PREEMPTION_DISPATCH_BOUNDARY = 1,
  DXGI_COMPUTE_PREEMPTION_THREAD_GROUP_BOUNDARY = 2,
  DXGI_COMPUTE_PREEMPTION_THREAD_BOUNDARY = 3,
  DXGI_COMPUTE_PREEMPTION_INSTRUCTION_BOUNDARY = 4,
};

// Each code has its top bit set, so as an HRESULT it is negative, which is how failure is told
// from success.
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001);
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004);
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005);
inline constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = static_cast<HRESULT>(0x887A0006);
inline constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007);
inline constexpr HRESULT DXGI_ERROR_WAIT_TIMEOUT = static_cast<HRESULT>(0x887A0027);

struct DXGI_ADAPTER_DESC {
  WCHAR Description[128];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  LUID AdapterLuid;
};
// With an 8-byte SIZE_T, the 256 bytes of name and four UINTs reach 272, three SIZE_T fields reach
// 296, and the 8-byte LUID ends at 304.
static_assert(sizeof(DXGI_ADAPTER_DESC) == 304 && offsetof(DXGI_ADAPTER_DESC, VendorId) == 256 &&
              offsetof(DXGI_ADAPTER_DESC, DedicatedVideoMemory) == 272 &&
              offsetof(DXGI_ADAPTER_DESC, AdapterLuid) == 296);

struct DXGI_ADAPTER_DESC1 {
  WCHAR Description[128];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  LUID AdapterLuid;
  UINT Flags;  // DXGI_ADAPTER_FLAG
};
// Flags ends at 308, and the struct pads to 312, a multiple of SIZE_T's 8-byte alignment.
static_assert(sizeof(DXGI_ADAPTER_DESC1) == 312 && offsetof(DXGI_ADAPTER_DESC1, Flags) == 304);

struct DXGI_ADAPTER_DESC2 {
  WCHAR Description[128];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  LUID AdapterLuid;
  UINT Flags;  // DXGI_ADAPTER_FLAG
  DXGI_GRAPHICS_PREEMPTION_GRANULARITY GraphicsPreemptionGranularity;
  DXGI_COMPUTE_PREEMPTION_GRANULARITY ComputePreemptionGranularity;
};
// The two enums after Flags sit at 308 and 312, and the 316 bytes pad to 320.
static_assert(sizeof(DXGI_ADAPTER_DESC2) == 320 &&
              offsetof(DXGI_ADAPTER_DESC2, ComputePreemptionGranularity) == 312);

struct DXGI_OUTPUT_DESC {
  WCHAR DeviceName[32];
  RECT DesktopCoordinates;
  BOOL AttachedToDesktop;
  DXGI_MODE_ROTATION Rotation;
  HMONITOR Monitor;
};
// 32 WCHARs take 64 bytes and the RECT 16 more, which puts the BOOL at 80 and Rotation at 84. The
// 8-byte HMONITOR then sits at 88, and the struct ends at 96.
static_assert(sizeof(DXGI_OUTPUT_DESC) == 96 && offsetof(DXGI_OUTPUT_DESC, DesktopCoordinates) == 64 &&
              offsetof(DXGI_OUTPUT_DESC, Rotation) == 84 && offsetof(DXGI_OUTPUT_DESC, Monitor) == 88);

struct IDXGIObject : IUnknown {
 protected:
  // The destructor is protected so that no interface pointer can be deleted directly, and objects
  // end through IUnknown's reference counting.
  ~IDXGIObject() = default;
};
// Each declaration pairs an interface with its base and an interface identifier string.
QUORV_DECLARE_INTERFACE(IDXGIObject, IUnknown, "aec22fb8-76f3-4639-9be0-28eb43a67a2e");

struct IDXGIOutput : IDXGIObject {
  virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* pDesc) = 0;

 protected:
  ~IDXGIOutput() = default;
};
QUORV_DECLARE_INTERFACE(IDXGIOutput, IDXGIObject, "ae02eedb-c735-4690-8d52-5a8dc20213aa");

struct IDXGIAdapter : IDXGIObject {
  // Index 0 is the output that shows the primary desktop, when this adapter drives it; DXGI_ERROR_NOT_FOUND
  // past the last output.
  virtual HRESULT EnumOutputs(UINT Output, IDXGIOutput** ppOutput) = 0;

 protected:
  ~IDXGIAdapter() = default;
};
QUORV_DECLARE_INTERFACE(IDXGIAdapter, IDXGIObject, "2411e7e1-12ac-4ccf-bd14-9798e8534dc0");

struct IDXGIAdapter1 : IDXGIAdapter {
  // Each descriptor repeats the earlier one's fields in the same order at the same offsets.
  // GetDesc1 adds Flags to them, and GetDesc2 adds the two preemption granularities.
  virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* pDesc) = 0;

 protected:
  ~IDXGIAdapter1() = default;
};
QUORV_DECLARE_INTERFACE(IDXGIAdapter1, IDXGIAdapter, "29038f61-3839-4626-91fd-086879011a05");

struct IDXGIAdapter2 : IDXGIAdapter1 {
  virtual HRESULT GetDesc2(DXGI_ADAPTER_DESC2* pDesc) = 0;

 protected:
  ~IDXGIAdapter2() = default;
};
QUORV_DECLARE_INTERFACE(IDXGIAdapter2, IDXGIAdapter1, "0aa1ae0a-fa0e-4b84-8644-e05ff8e5acb5");

struct IDXGIFactory : IDXGIObject {
 protected:
  ~IDXGIFactory() = default;
};
QUORV_DECLARE_INTERFACE(IDXGIFactory, IDXGIObject, "7b7166ec-21c7-44ae-b21a-c9ae321ae369");

struct IDXGIFactory1 : IDXGIFactory {
  // Index 0 is the adapter that drives the primary desktop; DXGI_ERROR_NOT_FOUND past the last adapter.
  virtual HRESULT EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) = 0;

 protected:
  ~IDXGIFactory1() = default;
};
QUORV_DECLARE_INTERFACE(IDXGIFactory1, IDXGIFactory, "770aae78-f26f-4dba-a829-253c83d1b387");

// The DXGI side of a Direct3D device, reached by QueryInterface from the device.
struct IDXGIDevice : IDXGIObject {
  // Adds a reference to the adapter the device was created on.
  virtual HRESULT GetAdapter(IDXGIAdapter** pAdapter) = 0;
  // -7 to 7; E_INVALIDARG outside.
  virtual HRESULT SetGPUThreadPriority(INT Priority) = 0;
  virtual HRESULT GetGPUThreadPriority(INT* pPriority) = 0;

 protected:
  ~IDXGIDevice() = default;
};
QUORV_DECLARE_INTERFACE(IDXGIDevice, IDXGIObject, "54ec77fa-1377-44e6-8c32-88fd5f44c84c");

// Any factory interface of the DXGI 1.1 chain; E_NOINTERFACE for others.
HRESULT CreateDXGIFactory1(REFIID riid, void** ppFactory);
