#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/mf.h"

namespace winsim {

// A sample's time and duration, each only when the sample carries it.
struct SampleTiming {
  std::optional<LONGLONG> time;
  std::optional<LONGLONG> duration;
};

SampleTiming ReadTiming(IMFSample* sample);
// Sets what `timing` carries; leaves the rest of the sample alone.
HRESULT WriteTiming(IMFSample* sample, const SampleTiming& timing);

// Hands `read` the sample's bytes, joined into one buffer as ConvertToContiguousBuffer does, while the
// buffer is locked; answers what `read` answers.
HRESULT ReadSampleBytes(IMFSample* sample,
                        const std::function<HRESULT(const BYTE* data, DWORD length)>& read);

// Lets `write` fill the first `length` bytes of the caller's sample buffer and makes them its current
// length; MF_E_BUFFERTOOSMALL, with nothing written, when the buffer holds less. A sample without buffers
// is E_INVALIDARG.
HRESULT FillSample(IMFSample* sample, DWORD length, const std::function<void(BYTE* data)>& write);

// FillSample with `bytes`, then WriteTiming with `timing`.
HRESULT DeliverBytes(IMFSample* sample, const std::vector<BYTE>& bytes, const SampleTiming& timing);

}  // namespace winsim
