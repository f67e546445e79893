#pragma once

#include <optional>
#include <vector>

#include "platform/com_object.h"
#include "platform/sim/live_objects.h"
#include "sample_io.h"
#include "transform_shell.h"
#include "video_format.h"

namespace winsim {

// What CoCreateInstance makes for CLSID_CColorConvertDMO, limited to what our code converts: RGB32 in,
// NV12 of the same size out, one picture at a time, converted when it comes in (so the caller's input
// buffer is free again at once) and written into the caller's output sample.
class ColourConverter final : public TransformShell<quorv::com::RuntimeClass<IMFTransform>>,
                              public LiveCounted<ColourConverter> {
 public:
 private:
  struct Picture {
    std::vector<BYTE> nv12;
    SampleTiming timing;
  };

  bool AcceptsInput() const override { return !pending_; }
  HRESULT OfferType(bool output, DWORD index, IMFMediaType** type) override;
  HRESULT SetType(bool output, IMFMediaType* type, bool test_only) override;
  void DescribeInput(MFT_INPUT_STREAM_INFO* info) const override;
  void DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const override;
  HRESULT HandleMessage(MFT_MESSAGE_TYPE message) override;
  bool OutputReady() const override { return pending_.has_value(); }
  HRESULT ConsumeInput(IMFSample* sample) override;
  HRESULT ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) override;
  // Bytes between rows of the input (negative: bottom-up) and of the output.
  std::ptrdiff_t InputStride() const;
  DWORD OutputStride() const;
  DWORD OutputSize() const;

  std::optional<Picture> pending_;
};

}  // namespace winsim
