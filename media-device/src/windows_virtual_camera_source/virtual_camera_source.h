#pragma once

// The live media source the frame server gets from the class factory: one NV12 video stream in the
// formats the host offers. Start writes the chosen format back to the host and signals demand; Stop and
// Shutdown signal idle. There is no paused state.

#include <platform/com.h>
#include <platform/com_object.h>
#include <platform/ks_control.h>
#include <platform/mf.h>

#include <expected>
#include <memory>
#include <mutex>

#include "common/error.h"
#include "windows_virtual_camera_source/device_slot.h"
#include "windows_virtual_camera_source/source_description.h"
#include "windows_virtual_camera_source/virtual_camera_stream.h"

namespace quorv::vcam {

class VirtualCameraSource final
    : public com::InspectableClass<
          IInspectable,
          com::ChainInterfaces<IMFMediaSource2, IMFMediaSourceEx, IMFMediaSource, IMFMediaEventGenerator>,
          IMFGetService, IKsControl, IMFSampleAllocatorControl, com::Agile, com::WeakReferences> {
 public:
  // Reads the host's formats and builds a source offering them; nothing of a failed attempt survives.
  static std::expected<Microsoft::WRL::ComPtr<VirtualCameraSource>, Error> create();

  VirtualCameraSource(Microsoft::WRL::ComPtr<IMFMediaEventQueue> events, SourceDescription description);

  // IMFMediaEventGenerator
  HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) noexcept override;
  HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) noexcept override;
  HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) noexcept override;
  HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                       const PROPVARIANT* pvValue) noexcept override;

  // IMFMediaSource
  HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* pdwCharacteristics) noexcept override;
  HRESULT STDMETHODCALLTYPE
  CreatePresentationDescriptor(IMFPresentationDescriptor** ppPresentationDescriptor) noexcept override;
  HRESULT STDMETHODCALLTYPE Start(IMFPresentationDescriptor* pPresentationDescriptor,
                                  const GUID* pguidTimeFormat,
                                  const PROPVARIANT* pvarStartPosition) noexcept override;
  HRESULT STDMETHODCALLTYPE Stop() noexcept override;
  HRESULT STDMETHODCALLTYPE Pause() noexcept override;
  HRESULT STDMETHODCALLTYPE Shutdown() noexcept override;

  // IMFMediaSourceEx
  HRESULT STDMETHODCALLTYPE GetSourceAttributes(IMFAttributes** ppAttributes) noexcept override;
  HRESULT STDMETHODCALLTYPE GetStreamAttributes(DWORD dwStreamIdentifier,
                                                IMFAttributes** ppAttributes) noexcept override;
  HRESULT STDMETHODCALLTYPE SetD3DManager(IUnknown* pManager) noexcept override;

  // IMFMediaSource2
  HRESULT STDMETHODCALLTYPE SetMediaType(DWORD dwStreamID, IMFMediaType* pMediaType) noexcept override;

  // IMFGetService
  HRESULT STDMETHODCALLTYPE GetService(REFGUID guidService, REFIID riid, LPVOID* ppvObject) noexcept override;

  // IKsControl
  HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY Property, ULONG PropertyLength, LPVOID PropertyData,
                                       ULONG DataLength, ULONG* BytesReturned) noexcept override;
  HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD Method, ULONG MethodLength, LPVOID MethodData,
                                     ULONG DataLength, ULONG* BytesReturned) noexcept override;
  HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT Event, ULONG EventLength, LPVOID EventData, ULONG DataLength,
                                    ULONG* BytesReturned) noexcept override;

  // IMFSampleAllocatorControl
  HRESULT STDMETHODCALLTYPE SetDefaultAllocator(DWORD dwOutputStreamID,
                                                IUnknown* pAllocator) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAllocatorUsage(DWORD dwOutputStreamID, DWORD* pdwInputStreamID,
                                              MFSampleAllocatorUsage* peUsage) noexcept override;

 private:
  // The event queue while the source is not shut down; blocking calls on it happen outside the lock.
  Microsoft::WRL::ComPtr<IMFMediaEventQueue> open_events();
  // The source's current stream, made on the first Start after creation or a Stop. Called with the
  // source's lock held.
  std::expected<Microsoft::WRL::ComPtr<VirtualCameraStream>, HRESULT> current_stream();

  // Never changed after creation, so read without the lock.
  const Microsoft::WRL::ComPtr<IMFAttributes> source_attributes_;
  const std::shared_ptr<DeviceSlot> device_slot_ = std::make_shared<DeviceSlot>();

  std::mutex mutex_;
  Microsoft::WRL::ComPtr<IMFMediaEventQueue> events_;
  Microsoft::WRL::ComPtr<IMFAttributes> stream_attributes_;
  Microsoft::WRL::ComPtr<IMFStreamDescriptor> stream_descriptor_;
  Microsoft::WRL::ComPtr<IMFPresentationDescriptor> presentation_descriptor_;
  Microsoft::WRL::ComPtr<VirtualCameraStream> stream_;
  bool shut_down_ = false;
};

}  // namespace quorv::vcam
