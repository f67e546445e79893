#include "async_result.h"

#include "work_queue.h"

namespace winsim {

namespace {

HRESULT HandOut(IUnknown* held, IUnknown** out) {
  if (out == nullptr) return E_POINTER;
  *out = held;
  if (held == nullptr) return E_POINTER;
  held->AddRef();
  return S_OK;
}

}  // namespace

HRESULT AsyncResult::GetState(IUnknown** ppunkState) {
  return HandOut(state_.Get(), ppunkState);
}

HRESULT AsyncResult::GetObject(IUnknown** ppObject) {
  return HandOut(object_.Get(), ppObject);
}

void InvokeOnWorkQueue(IMFAsyncCallback* callback, IMFAsyncResult* result) {
  PutWorkItem([callback = Microsoft::WRL::ComPtr<IMFAsyncCallback>(callback),
               result = Microsoft::WRL::ComPtr<IMFAsyncResult>(result)] { callback->Invoke(result.Get()); });
}

}  // namespace winsim
