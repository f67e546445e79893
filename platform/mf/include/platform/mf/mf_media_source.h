#pragma once

// The interfaces a media source and its streams are built from, and the descriptors that describe them:
// presentation and stream descriptors, the media type handler a stream descriptor hands out, IMFGetService.
// Included through platform/mf.h only; the interfaces mingw-w64 lacks too are in
// media_source_additions.h, shared with the Windows build.

#include "platform/com.h"
#include "platform/mf/mf_events.h"
#include "platform/mf/mf_objects.h"

inline constexpr DWORD MFMEDIASOURCE_IS_LIVE = 0x1;

enum MF_STREAM_STATE {
  MF_STREAM_STATE_STOPPED = 0,
  MF_STREAM_STATE_PAUSED = 1,
  MF_STREAM_STATE_RUNNING = 2,
};

struct MFOffset {
  WORD fract;
  short value;
};

struct MFVideoArea {
  MFOffset OffsetX;
  MFOffset OffsetY;
  SIZE Area;
};
static_assert(sizeof(MFVideoArea) == 16);

QUORV_INTERFACES_BEGIN

// Media types are handed out with a reference of the caller's; MF_E_NO_MORE_TYPES past the last index.
struct IMFMediaTypeHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(IMFMediaType* pMediaType,
                                                         IMFMediaType** ppMediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaTypeCount(DWORD* pdwTypeCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType** ppType) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCurrentMediaType(IMFMediaType* pMediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentMediaType(IMFMediaType** ppMediaType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) = 0;

 protected:
  ~IMFMediaTypeHandler() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaTypeHandler, IUnknown, "e93dcf6c-4b07-4e1e-8123-aa16ed6eadf5");

struct IMFStreamDescriptor : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetStreamIdentifier(DWORD* pdwStreamIdentifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaTypeHandler(IMFMediaTypeHandler** ppMediaTypeHandler) = 0;

 protected:
  ~IMFStreamDescriptor() = default;
};
QUORV_DECLARE_INTERFACE(IMFStreamDescriptor, IMFAttributes, "56c03d9c-9dbb-45f5-ab4b-d80f47c05938");

// Streams start deselected; a clone shares the stream descriptors and copies selection and attributes.
struct IMFPresentationDescriptor : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetStreamDescriptorCount(DWORD* pdwDescriptorCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamDescriptorByIndex(DWORD dwIndex, BOOL* pfSelected,
                                                               IMFStreamDescriptor** ppDescriptor) = 0;
  virtual HRESULT STDMETHODCALLTYPE SelectStream(DWORD dwDescriptorIndex) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeselectStream(DWORD dwDescriptorIndex) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IMFPresentationDescriptor** ppPresentationDescriptor) = 0;

 protected:
  ~IMFPresentationDescriptor() = default;
};
QUORV_DECLARE_INTERFACE(IMFPresentationDescriptor, IMFAttributes, "03cb2711-24d7-4db6-a17f-f3a7a479a536");

struct IMFMediaSource : IMFMediaEventGenerator {
  virtual HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* pdwCharacteristics) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreatePresentationDescriptor(IMFPresentationDescriptor** ppPresentationDescriptor) = 0;
  virtual HRESULT STDMETHODCALLTYPE Start(IMFPresentationDescriptor* pPresentationDescriptor,
                                          const GUID* pguidTimeFormat,
                                          const PROPVARIANT* pvarStartPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;

 protected:
  ~IMFMediaSource() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaSource, IMFMediaEventGenerator, "279a808d-aec7-40c8-9c6b-a6b492c78a66");

struct IMFMediaSourceEx : IMFMediaSource {
  virtual HRESULT STDMETHODCALLTYPE GetSourceAttributes(IMFAttributes** ppAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamAttributes(DWORD dwStreamIdentifier,
                                                        IMFAttributes** ppAttributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetD3DManager(IUnknown* pManager) = 0;

 protected:
  ~IMFMediaSourceEx() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaSourceEx, IMFMediaSource, "3c9b2eb9-86d5-4514-a394-f56664f9f0d8");

struct IMFMediaStream : IMFMediaEventGenerator {
  virtual HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource** ppMediaSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestSample(IUnknown* pToken) = 0;

 protected:
  ~IMFMediaStream() = default;
};
QUORV_DECLARE_INTERFACE(IMFMediaStream, IMFMediaEventGenerator, "d182108f-4ec6-443f-aa42-a71106ec825f");

struct IMFGetService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetService(REFGUID guidService, REFIID riid, LPVOID* ppvObject) = 0;

 protected:
  ~IMFGetService() = default;
};
QUORV_DECLARE_INTERFACE(IMFGetService, IUnknown, "fa993888-4383-415a-a930-dd472a8cf6f7");

QUORV_INTERFACES_END

// The descriptor holds its own references to the types; the first one is not made current.
HRESULT MFCreateStreamDescriptor(DWORD dwStreamIdentifier, DWORD cMediaTypes, IMFMediaType** apMediaTypes,
                                 IMFStreamDescriptor** ppDescriptor);
HRESULT MFCreatePresentationDescriptor(DWORD cStreamDescriptors, IMFStreamDescriptor** apStreamDescriptors,
                                       IMFPresentationDescriptor** ppPresentationDescriptor);

inline constexpr GUID MF_MT_ALL_SAMPLES_INDEPENDENT =
    quorv_com_detail::parse_guid("c9173739-5e56-461c-b713-46fb995cb95f");
inline constexpr GUID MF_MT_FIXED_SIZE_SAMPLES =
    quorv_com_detail::parse_guid("b8ebefaf-b718-4e04-b0a9-116775e3321b");
inline constexpr GUID MF_MT_COMPRESSED = quorv_com_detail::parse_guid("3afd0cee-18f2-4ba5-a110-8bea502e1f92");
inline constexpr GUID MF_MT_SAMPLE_SIZE =
    quorv_com_detail::parse_guid("dad3ab78-1990-408b-bce2-eba673dacc10");
inline constexpr GUID MF_MT_MINIMUM_DISPLAY_APERTURE =
    quorv_com_detail::parse_guid("d7388766-18fe-48c6-a177-ee894867c8c4");
inline constexpr GUID MF_MT_USER_DATA = quorv_com_detail::parse_guid("b6bc765f-4c3b-40a4-bd51-2535b66fe09d");
inline constexpr GUID MFSampleExtension_Token =
    quorv_com_detail::parse_guid("8294da66-f328-4805-b551-00deb4c57a61");
// The capture pin's category, which a camera's stream names as its own.
inline constexpr GUID PINNAME_VIDEO_CAPTURE =
    quorv_com_detail::parse_guid("fb6c4281-0353-11d1-905f-0000c0cc16ba");
