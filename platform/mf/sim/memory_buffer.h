#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/com_object.h"
#include "platform/mf.h"
#include "platform/sim/live_objects.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

// A buffer in system memory, as MFCreateMemoryBuffer and MFCreateAlignedMemoryBuffer make it: its memory
// never moves, so every Lock hands out the same pointer, and locks nest.
class MemoryBuffer final : public quorv::com::RuntimeClass<IMFMediaBuffer>, public LiveCounted<MemoryBuffer> {
 public:
  // `alignment_mask` is the SDK's form: 15 for 16-byte alignment. Null `data()` when memory ran out.
  MemoryBuffer(DWORD max_length, DWORD alignment_mask);

  HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength, DWORD* pcbCurrentLength) override;
  HRESULT STDMETHODCALLTYPE Unlock() override;
  HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override;
  HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override;
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override;

  BYTE* data() const { return data_; }
  // For a buffer the stand-in fills itself: sets the current length without going through the scripts
  // and records of the call. `length` is at most the maximum.
  void SetFilledLength(DWORD length);

 private:
  HRESULT Enter(std::string_view operation);

  const DWORD max_length_;
  std::unique_ptr<BYTE[]> storage_;
  BYTE* data_ = nullptr;
  std::mutex mutex_;
  DWORD current_length_ = 0;
  DWORD locks_ = 0;
};

}  // namespace winsim
