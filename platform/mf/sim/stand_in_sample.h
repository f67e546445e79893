#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "attribute_store.h"
#include "platform/com_object.h"
#include "platform/sim/live_objects.h"

namespace winsim {

// What MFCreateSample makes: an attribute store with a time, a duration and an ordered list of buffers,
// each held by a reference of the sample.
class StandInSample final
    : public AttributeStore<quorv::com::RuntimeClass<quorv::com::ChainInterfaces<IMFSample, IMFAttributes>>>,
      public LiveCounted<StandInSample> {
 public:
  HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* phnsSampleTime) override;
  HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG hnsSampleTime) override;
  HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* phnsSampleDuration) override;
  HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG hnsSampleDuration) override;
  HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* pdwBufferCount) override;
  HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer** ppBuffer) override;
  HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer** ppBuffer) override;
  HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* pBuffer) override;

 private:
  // The time and the duration share their rules: missing until set, then any value.
  HRESULT ReadTiming(std::string_view operation, const std::optional<LONGLONG>& value, HRESULT missing,
                     LONGLONG* out);
  HRESULT WriteTiming(std::string_view operation, std::optional<LONGLONG>& value, LONGLONG set);
  // Copies the current bytes of every buffer, in order, into one new memory buffer.
  HRESULT JoinBuffers(Microsoft::WRL::ComPtr<IMFMediaBuffer>* joined) const;

  std::mutex sample_mutex_;
  std::optional<LONGLONG> time_;
  std::optional<LONGLONG> duration_;
  std::vector<Microsoft::WRL::ComPtr<IMFMediaBuffer>> buffers_;
};

}  // namespace winsim
