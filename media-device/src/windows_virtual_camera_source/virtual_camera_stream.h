#pragma once

// The source's one video stream as the frame server sees it. The stream keeps its source alive; the
// source holds the stream until Stop or Shutdown. Destroying the stream object closes the state it shares
// with its worker, which then ends.

#include <platform/com.h>
#include <platform/com_object.h>
#include <platform/ks_control.h>
#include <platform/mf.h>

#include <memory>

#include "windows_virtual_camera_source/stream_state.h"

namespace quorv::vcam {

class VirtualCameraStream final
    : public com::InspectableClass<
          IInspectable, com::ChainInterfaces<IMFMediaStream2, IMFMediaStream, IMFMediaEventGenerator>,
          IKsControl, com::Agile, com::WeakReferences> {
 public:
  VirtualCameraStream(Microsoft::WRL::ComPtr<IMFMediaSource> source,
                      Microsoft::WRL::ComPtr<IMFStreamDescriptor> descriptor,
                      std::shared_ptr<StreamState> state);
  ~VirtualCameraStream() override;

  // IMFMediaEventGenerator
  HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) noexcept override;
  HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) noexcept override;
  HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) noexcept override;
  HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                       const PROPVARIANT* pvValue) noexcept override;

  // IMFMediaStream
  HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource** ppMediaSource) noexcept override;
  HRESULT STDMETHODCALLTYPE GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) noexcept override;
  HRESULT STDMETHODCALLTYPE RequestSample(IUnknown* pToken) noexcept override;

  // IMFMediaStream2
  HRESULT STDMETHODCALLTYPE SetStreamState(MF_STREAM_STATE value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetStreamState(MF_STREAM_STATE* value) noexcept override;

  // IKsControl
  HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY Property, ULONG PropertyLength, LPVOID PropertyData,
                                       ULONG DataLength, ULONG* BytesReturned) noexcept override;
  HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD Method, ULONG MethodLength, LPVOID MethodData,
                                     ULONG DataLength, ULONG* BytesReturned) noexcept override;
  HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT Event, ULONG EventLength, LPVOID EventData, ULONG DataLength,
                                    ULONG* BytesReturned) noexcept override;

 private:
  // The event queue while the stream is open, null once closed; blocking calls on the queue happen
  // outside the stream's lock.
  Microsoft::WRL::ComPtr<IMFMediaEventQueue> open_events();

  const Microsoft::WRL::ComPtr<IMFMediaSource> source_;
  const Microsoft::WRL::ComPtr<IMFStreamDescriptor> descriptor_;
  const std::shared_ptr<StreamState> state_;
};

}  // namespace quorv::vcam
