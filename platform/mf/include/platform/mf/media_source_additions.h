#pragma once

// What a camera's media source and stream use that mingw-w64's headers lack as well: the second versions
// of the source and stream interfaces, the sample allocator control, the device stream attributes and
// the frame source types. Declared by us on both sides; included through platform/mf.h only.

#include "platform/com.h"

enum MFSampleAllocatorUsage {
  MFSampleAllocatorUsage_UsesProvidedAllocator = 0,
  MFSampleAllocatorUsage_UsesCustomAllocator = 1,
  MFSampleAllocatorUsage_DoesNotAllocate = 2,
};

enum MFFrameSourceTypes {
  MFFrameSourceTypes_Color = 0x0001,
  MFFrameSourceTypes_Infrared = 0x0002,
  MFFrameSourceTypes_Depth = 0x0004,
  MFFrameSourceTypes_Image = 0x0008,
  MFFrameSourceTypes_Custom = 0x0080,
};

QUORV_INTERFACES_BEGIN

struct IMFMediaSource2 : IMFMediaSourceEx {
  virtual HRESULT STDMETHODCALLTYPE SetMediaType(DWORD dwStreamID, IMFMediaType* pMediaType) = 0;

 protected:
  ~IMFMediaSource2() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaSource2, IMFMediaSourceEx, "fbb03414-d13b-4786-8319-5ac51fc0a136");

struct IMFMediaStream2 : IMFMediaStream {
  virtual HRESULT STDMETHODCALLTYPE SetStreamState(MF_STREAM_STATE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamState(MF_STREAM_STATE* value) = 0;

 protected:
  ~IMFMediaStream2() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaStream2, IMFMediaStream, "c5bc37d6-75c7-46a1-a132-81b5f723c20f");

struct IMFSampleAllocatorControl : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetDefaultAllocator(DWORD dwOutputStreamID, IUnknown* pAllocator) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAllocatorUsage(DWORD dwOutputStreamID, DWORD* pdwInputStreamID,
                                                      MFSampleAllocatorUsage* peUsage) = 0;

 protected:
  ~IMFSampleAllocatorControl() = default;
};
QUORV_DECLARE_INTERFACE(IMFSampleAllocatorControl, IUnknown, "da62b958-3a38-4a97-bd27-149c640c0771");

QUORV_INTERFACES_END

inline constexpr GUID MF_DEVICESTREAM_STREAM_CATEGORY =
    quorv_com_detail::parse_guid("2939e7b8-a62e-4579-b674-d4073dfabbba");
inline constexpr GUID MF_DEVICESTREAM_STREAM_ID =
    quorv_com_detail::parse_guid("11bd5120-d124-446b-88e6-17060257fff9");
inline constexpr GUID MF_DEVICESTREAM_FRAMESERVER_SHARED =
    quorv_com_detail::parse_guid("1cb378e9-b279-41d4-af97-34a243e68320");
inline constexpr GUID MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES =
    quorv_com_detail::parse_guid("17145fd1-1b2b-423c-8001-2b6833ed3588");

// Tells the frame server to show every stream of the source, not only the first of each kind.
inline constexpr GUID MF_MEDIASOURCE_EXPOSE_ALL_STREAMS =
    quorv_com_detail::parse_guid("e7f250b8-8fd9-4a09-b6c1-6a315c7c720e");
