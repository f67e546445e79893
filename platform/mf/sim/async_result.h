#pragma once

#include "platform/com_object.h"
#include "platform/mf.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// The result an asynchronous stand-in operation hands its callback: the caller's state, the operation's
// object (an event, for BeginGetEvent) and its status.
class AsyncResult final : public quorv::com::RuntimeClass<IMFAsyncResult>, public LiveCounted<AsyncResult> {
 public:
  AsyncResult(IUnknown* object, IUnknown* state, HRESULT status)
      : object_(object), state_(state), status_(status) {}

  HRESULT STDMETHODCALLTYPE GetState(IUnknown** ppunkState) override;
  HRESULT STDMETHODCALLTYPE GetStatus() override { return status_; }
  HRESULT STDMETHODCALLTYPE SetStatus(HRESULT hrStatus) override {
    status_ = hrStatus;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetObject(IUnknown** ppObject) override;
  IUnknown* STDMETHODCALLTYPE GetStateNoAddRef() override { return state_.Get(); }

 private:
  Microsoft::WRL::ComPtr<IUnknown> object_;
  Microsoft::WRL::ComPtr<IUnknown> state_;
  HRESULT status_;
};

// Runs callback->Invoke(result) on the standard work queue, keeping both alive until it returns.
void InvokeOnWorkQueue(IMFAsyncCallback* callback, IMFAsyncResult* result);

}  // namespace winsim
