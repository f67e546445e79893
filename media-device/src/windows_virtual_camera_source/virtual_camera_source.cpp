#include "windows_virtual_camera_source/virtual_camera_source.h"

#include <platform/com/null_interface_id.h>

#include <utility>

#include "common/system_error.h"
#include "windows_virtual_camera_source/camera_media_type.h"
#include "windows_virtual_camera_source/com_error.h"
#include "windows_virtual_camera_source/demand_signals.h"
#include "windows_virtual_camera_source/event_forwarding.h"
#include "windows_virtual_camera_source/kernel_streaming.h"
#include "windows_virtual_camera_source/static_config_mapping.h"
#include "windows_virtual_camera_source/stream_worker.h"

namespace quorv::vcam {

using Microsoft::WRL::ComPtr;

std::expected<ComPtr<VirtualCameraSource>, Error> VirtualCameraSource::create() {
  auto formats = read_static_camera_config();
  if (!formats) return std::unexpected(std::move(formats.error()));

  ComPtr<IMFMediaEventQueue> events;
  if (const HRESULT hr = MFCreateEventQueue(events.GetAddressOf()); FAILED(hr))
    return std::unexpected(hresult_error(hr).context("MFCreateEventQueue failed"));

  auto description = describe_source(*formats);
  if (!description) return std::unexpected(std::move(description.error()));

  auto source = com::Make<VirtualCameraSource>(std::move(events), std::move(*description));
  if (source == nullptr) return std::unexpected(hresult_error(E_OUTOFMEMORY));
  return source;
}

VirtualCameraSource::VirtualCameraSource(ComPtr<IMFMediaEventQueue> events, SourceDescription description)
    : source_attributes_(std::move(description.source_attributes)),
      events_(std::move(events)),
      stream_attributes_(std::move(description.stream_attributes)),
      stream_descriptor_(std::move(description.stream_descriptor)),
      presentation_descriptor_(std::move(description.presentation_descriptor)) {}

ComPtr<IMFMediaEventQueue> VirtualCameraSource::open_events() {
  const std::lock_guard lock(mutex_);
  return shut_down_ ? nullptr : events_;
}

HRESULT VirtualCameraSource::GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) noexcept {
  return forward_get_event(open_events().Get(), dwFlags, ppEvent);
}

HRESULT VirtualCameraSource::BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) noexcept {
  return forward_begin_get_event(open_events().Get(), pCallback, punkState);
}

HRESULT VirtualCameraSource::EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) noexcept {
  return forward_end_get_event(open_events().Get(), pResult, ppEvent);
}

HRESULT VirtualCameraSource::QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                        const PROPVARIANT* pvValue) noexcept {
  return forward_queue_event(open_events().Get(), met, guidExtendedType, hrStatus, pvValue);
}

HRESULT VirtualCameraSource::GetCharacteristics(DWORD* pdwCharacteristics) noexcept {
  if (pdwCharacteristics == nullptr) return E_POINTER;
  const std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  *pdwCharacteristics = MFMEDIASOURCE_IS_LIVE;
  return S_OK;
}

HRESULT VirtualCameraSource::CreatePresentationDescriptor(
    IMFPresentationDescriptor** ppPresentationDescriptor) noexcept {
  if (ppPresentationDescriptor == nullptr) return E_POINTER;
  *ppPresentationDescriptor = nullptr;
  const std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  return presentation_descriptor_->Clone(ppPresentationDescriptor);
}

std::expected<ComPtr<VirtualCameraStream>, HRESULT> VirtualCameraSource::current_stream() {
  if (stream_ != nullptr) return stream_;

  ComPtr<IMFMediaSource> owner;
  if (const HRESULT hr = QueryInterface(IID_PPV_ARGS(owner.GetAddressOf())); FAILED(hr))
    return std::unexpected(hr);
  auto state = std::make_shared<StreamState>();
  state->device_slot = device_slot_;
  if (const HRESULT hr = MFCreateEventQueue(state->events.GetAddressOf()); FAILED(hr))
    return std::unexpected(report_camera_error(hresult_error(hr).context("MFCreateEventQueue failed")));
  if (auto started = start_stream_worker(state); !started)
    return std::unexpected(report_camera_error(started.error()));

  auto stream = com::Make<VirtualCameraStream>(std::move(owner), stream_descriptor_, state);
  if (stream == nullptr) {
    // The worker is already waiting on the state: close it, or it would wait for ever.
    {
      const std::lock_guard lock(state->mutex);
      state->closed = true;
    }
    state->wake.notify_all();
    return std::unexpected(E_OUTOFMEMORY);
  }
  stream_ = stream;
  return stream;
}

HRESULT VirtualCameraSource::Start(IMFPresentationDescriptor* pPresentationDescriptor, const GUID*,
                                   const PROPVARIANT*) noexcept {
  if (pPresentationDescriptor == nullptr) return E_POINTER;
  BOOL selected = FALSE;
  ComPtr<IMFStreamDescriptor> chosen_stream;
  if (const HRESULT hr =
          pPresentationDescriptor->GetStreamDescriptorByIndex(0, &selected, chosen_stream.GetAddressOf());
      FAILED(hr))
    return hr;
  if (!selected)
    return report_camera_error(Error("the presentation descriptor does not select the camera's stream"));
  ComPtr<IMFMediaTypeHandler> chosen_handler;
  if (const HRESULT hr = chosen_stream->GetMediaTypeHandler(chosen_handler.GetAddressOf()); FAILED(hr))
    return hr;
  ComPtr<IMFMediaType> chosen_type;
  if (const HRESULT hr = chosen_handler->GetCurrentMediaType(chosen_type.GetAddressOf()); FAILED(hr))
    return hr;
  const auto format = read_camera_format(chosen_type.Get());
  if (!format) return format.error();

  // The host learns the format before anything else happens, even on a source that turns out to be shut
  // down: the block is the host's, and the last writer wins anyway.
  if (auto written = write_chosen_camera_format(*format); !written)
    return report_camera_error(written.error());

  ComPtr<VirtualCameraStream> stream;
  ComPtr<IMFMediaEventQueue> events;
  {
    const std::lock_guard lock(mutex_);
    if (shut_down_) return MF_E_SHUTDOWN;
    ComPtr<IMFMediaTypeHandler> own_handler;
    if (const HRESULT hr = stream_descriptor_->GetMediaTypeHandler(own_handler.GetAddressOf()); FAILED(hr))
      return hr;
    if (const HRESULT hr = own_handler->SetCurrentMediaType(chosen_type.Get()); FAILED(hr)) return hr;
    auto current = current_stream();
    if (!current) return current.error();
    stream = std::move(*current);
    events = events_;
    // Under the source's lock (source, then stream): a Stop cannot come between the source taking the
    // stream and the stream running, which would leave a running stream the source no longer holds.
    if (const HRESULT hr = stream->SetStreamState(MF_STREAM_STATE_RUNNING); FAILED(hr)) return hr;
  }

  ComPtr<IUnknown> stream_identity;
  if (const HRESULT hr = stream.As(&stream_identity); FAILED(hr)) return hr;
  if (const HRESULT hr = events->QueueEventParamUnk(MENewStream, GUID_NULL, S_OK, stream_identity.Get());
      FAILED(hr))
    return hr;
  if (const HRESULT hr = forward_queue_event(events.Get(), MESourceStarted, GUID_NULL, S_OK, nullptr);
      FAILED(hr))
    return hr;
  if (const HRESULT hr = stream->QueueEvent(MEStreamStarted, GUID_NULL, S_OK, nullptr); FAILED(hr)) return hr;
  signal_demand();
  return S_OK;
}

HRESULT VirtualCameraSource::Stop() noexcept {
  ComPtr<VirtualCameraStream> stream;
  ComPtr<IMFMediaEventQueue> events;
  {
    const std::lock_guard lock(mutex_);
    if (shut_down_) return MF_E_SHUTDOWN;
    // The source lets go of the stream here, so the next Start makes a new one.
    stream = std::exchange(stream_, nullptr);
    events = events_;
  }
  if (stream != nullptr) {
    if (const HRESULT hr = stream->SetStreamState(MF_STREAM_STATE_STOPPED); FAILED(hr)) return hr;
    if (const HRESULT hr = stream->QueueEvent(MEStreamStopped, GUID_NULL, S_OK, nullptr); FAILED(hr))
      return hr;
  }
  if (const HRESULT hr = forward_queue_event(events.Get(), MESourceStopped, GUID_NULL, S_OK, nullptr);
      FAILED(hr))
    return hr;
  signal_idle();
  return S_OK;
}

HRESULT VirtualCameraSource::Pause() noexcept {
  return MF_E_INVALID_STATE_TRANSITION;
}

HRESULT VirtualCameraSource::Shutdown() noexcept {
  // Declared before the lock so that the stream, when this was its last reference, goes after it.
  ComPtr<VirtualCameraStream> stream;
  const std::lock_guard lock(mutex_);
  if (shut_down_) return S_OK;
  stream = std::exchange(stream_, nullptr);
  if (stream != nullptr) stream->SetStreamState(MF_STREAM_STATE_STOPPED);
  events_->Shutdown();
  shut_down_ = true;
  signal_idle();
  return S_OK;
}

HRESULT VirtualCameraSource::GetSourceAttributes(IMFAttributes** ppAttributes) noexcept {
  if (ppAttributes == nullptr) return E_POINTER;
  *ppAttributes = nullptr;
  const std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  return source_attributes_.CopyTo(ppAttributes);
}

HRESULT VirtualCameraSource::GetStreamAttributes(DWORD dwStreamIdentifier,
                                                 IMFAttributes** ppAttributes) noexcept {
  if (ppAttributes == nullptr) return E_POINTER;
  *ppAttributes = nullptr;
  const std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  if (dwStreamIdentifier != 0) return MF_E_INVALIDSTREAMNUMBER;
  return stream_attributes_.CopyTo(ppAttributes);
}

HRESULT VirtualCameraSource::SetD3DManager(IUnknown* pManager) noexcept {
  // Not refused after Shutdown: the device only matters to a stream that is still running, and none is.
  auto bundle = open_device_bundle(pManager);
  if (!bundle) return bundle.error();
  device_slot_->set(std::move(*bundle));
  return S_OK;
}

HRESULT VirtualCameraSource::SetMediaType(DWORD dwStreamID, IMFMediaType* pMediaType) noexcept {
  const std::lock_guard lock(mutex_);
  if (shut_down_) return MF_E_SHUTDOWN;
  if (dwStreamID != 0) return MF_E_INVALIDSTREAMNUMBER;
  if (pMediaType == nullptr) return E_POINTER;
  ComPtr<IMFMediaTypeHandler> handler;
  if (const HRESULT hr = stream_descriptor_->GetMediaTypeHandler(handler.GetAddressOf()); FAILED(hr))
    return hr;
  return handler->SetCurrentMediaType(pMediaType);
}

HRESULT VirtualCameraSource::GetService(REFGUID, REFIID riid, LPVOID* ppvObject) noexcept {
  if (ppvObject != nullptr) *ppvObject = nullptr;
  if (com::IsNullInterfaceId(riid)) return E_POINTER;
  return MF_E_UNSUPPORTED_SERVICE;
}

HRESULT VirtualCameraSource::KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG*) noexcept {
  return kKsSetNotFound;
}
HRESULT VirtualCameraSource::KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG*) noexcept {
  return kKsSetNotFound;
}
HRESULT VirtualCameraSource::KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG*) noexcept {
  return kKsSetNotFound;
}

HRESULT VirtualCameraSource::SetDefaultAllocator(DWORD dwOutputStreamID, IUnknown*) noexcept {
  // The camera makes its own samples, so an allocator offered by the frame server goes unused.
  return dwOutputStreamID == 0 ? S_OK : MF_E_INVALIDSTREAMNUMBER;
}

HRESULT VirtualCameraSource::GetAllocatorUsage(DWORD dwOutputStreamID, DWORD* pdwInputStreamID,
                                               MFSampleAllocatorUsage* peUsage) noexcept {
  if (dwOutputStreamID != 0) return MF_E_INVALIDSTREAMNUMBER;
  if (pdwInputStreamID == nullptr || peUsage == nullptr) return E_POINTER;
  *pdwInputStreamID = 0;
  *peUsage = MFSampleAllocatorUsage_UsesCustomAllocator;
  return S_OK;
}

}  // namespace quorv::vcam
