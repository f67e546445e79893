#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/com_object.h"
#include "platform/mf.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// What MFCreateEventQueue makes. One reader at a time: while a BeginGetEvent waits, GetEvent and a
// BeginGetEvent of another callback answer MF_E_MULTIPLE_SUBSCRIBERS, the same callback again
// MF_E_MULTIPLE_BEGIN. The waiting callback gets the next event on the work-queue thread; a callback still
// waiting at Shutdown is dropped uncalled.
class EventQueue final : public quorv::com::RuntimeClass<IMFMediaEventQueue>, public LiveCounted<EventQueue> {
 public:
  HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) override;
  HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) override;
  HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) override;
  HRESULT STDMETHODCALLTYPE QueueEvent(IMFMediaEvent* pEvent) override;
  HRESULT STDMETHODCALLTYPE QueueEventParamVar(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                               const PROPVARIANT* pvValue) override;
  HRESULT STDMETHODCALLTYPE QueueEventParamUnk(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                               IUnknown* pUnk) override;
  HRESULT STDMETHODCALLTYPE Shutdown() override;

 private:
  HRESULT Enter(std::string_view operation);
  // Hands `event` to the waiting callback, if any; otherwise keeps it. Called with the lock held.
  void Deliver(Microsoft::WRL::ComPtr<IMFMediaEvent> event);

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Microsoft::WRL::ComPtr<IMFMediaEvent>> events_;
  Microsoft::WRL::ComPtr<IMFAsyncCallback> waiting_callback_;
  Microsoft::WRL::ComPtr<IUnknown> waiting_state_;
  bool shut_down_ = false;
};

}  // namespace winsim
