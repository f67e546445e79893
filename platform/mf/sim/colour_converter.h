#pragma once

#include <mutex>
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
  HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD dwInputStreamID,
                                               MFT_INPUT_STREAM_INFO* pStreamInfo) override;
  HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD dwOutputStreamID,
                                                MFT_OUTPUT_STREAM_INFO* pStreamInfo) override;
  HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                                  IMFMediaType** ppType) override;
  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                   IMFMediaType** ppType) override;
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamID, IMFMediaType* pType, DWORD dwFlags) override;
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType,
                                          DWORD dwFlags) override;
  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD dwInputStreamID, DWORD* pdwFlags) override;
  HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* pdwFlags) override;
  HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) override;
  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamID, IMFSample* pSample, DWORD dwFlags) override;
  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                          MFT_OUTPUT_DATA_BUFFER* pOutputSamples, DWORD* pdwStatus) override;

 private:
  struct Picture {
    std::vector<BYTE> nv12;
    SampleTiming timing;
  };

  HRESULT CurrentType(bool output, IMFMediaType** type) override;
  HRESULT SetType(bool output, IMFMediaType* type, DWORD flags);
  // Bytes between rows of the input (negative: bottom-up) and of the output.
  std::ptrdiff_t InputStride() const;
  DWORD OutputStride() const;
  DWORD OutputSize() const;

  std::mutex mutex_;
  std::optional<VideoFormat> input_;
  std::optional<VideoFormat> output_;
  std::optional<Picture> pending_;
};

}  // namespace winsim
