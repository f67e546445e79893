#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "attribute_values.h"
#include "platform/mf.h"
#include "platform/sim/call_script.h"
#include "platform/sim/mf_control.h"
#include "platform/sim/scripted_hresult.h"
#include "stand_in_attributes.h"
#include "stand_in_sample.h"
#include "video_format.h"

namespace winsim {

// What the stand-in's transforms share: one input and one output stream, both with id 0, fixed for the
// transform's life; the methods that a fixed-stream transform without attributes answers as Windows'
// own do (E_NOTIMPL for stream ids, attributes, adding and deleting streams, output bounds and events);
// the current types and the status and output calls, which ask the transform what it holds.
// `ComObject` is the transform's quorv::com::RuntimeClass, whose interfaces include IMFTransform once.
// Every call, ICodecAPI's too, is scripted and recorded against the transform's IMFTransform pointer.
// Each transform keeps what it was given (EncoderGiven) for the controls of the encoders.
template <class ComObject>
class TransformShell : public ComObject {
 public:
  HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* pdwInputMinimum, DWORD* pdwInputMaximum,
                                            DWORD* pdwOutputMinimum, DWORD* pdwOutputMaximum) override {
    if (const HRESULT scripted = Enter("IMFTransform::GetStreamLimits"); scripted != S_OK) return scripted;
    if (pdwInputMinimum == nullptr || pdwInputMaximum == nullptr || pdwOutputMinimum == nullptr ||
        pdwOutputMaximum == nullptr) {
      return E_POINTER;
    }
    *pdwInputMinimum = *pdwInputMaximum = *pdwOutputMinimum = *pdwOutputMaximum = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams) override {
    if (const HRESULT scripted = Enter("IMFTransform::GetStreamCount"); scripted != S_OK) return scripted;
    if (pcInputStreams == nullptr || pcOutputStreams == nullptr) return E_POINTER;
    *pcInputStreams = *pcOutputStreams = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override {
    return NotImplemented("IMFTransform::GetStreamIDs");
  }
  HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes**) override {
    return NotImplemented("IMFTransform::GetAttributes");
  }
  HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD, IMFAttributes**) override {
    return NotImplemented("IMFTransform::GetInputStreamAttributes");
  }
  HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD, IMFAttributes**) override {
    return NotImplemented("IMFTransform::GetOutputStreamAttributes");
  }
  HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD) override {
    return NotImplemented("IMFTransform::DeleteInputStream");
  }
  HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD, DWORD*) override {
    return NotImplemented("IMFTransform::AddInputStreams");
  }
  HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG, LONGLONG) override {
    return NotImplemented("IMFTransform::SetOutputBounds");
  }
  HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD, IMFMediaEvent*) override {
    return NotImplemented("IMFTransform::ProcessEvent");
  }

  HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD dwInputStreamID,
                                               MFT_INPUT_STREAM_INFO* pStreamInfo) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetInputStreamInfo", dwInputStreamID); hr != S_OK)
      return hr;
    if (pStreamInfo == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *pStreamInfo = MFT_INPUT_STREAM_INFO{};
    DescribeInput(pStreamInfo);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD dwOutputStreamID,
                                                MFT_OUTPUT_STREAM_INFO* pStreamInfo) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetOutputStreamInfo", dwOutputStreamID); hr != S_OK)
      return hr;
    if (pStreamInfo == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *pStreamInfo = MFT_OUTPUT_STREAM_INFO{};
    DescribeOutput(pStreamInfo);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) override {
    if (const HRESULT scripted = Enter("IMFTransform::ProcessMessage"); scripted != S_OK) return scripted;
    std::lock_guard lock(mutex_);
    return HandleMessageWithParam(eMessage, ulParam);
  }

  HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                                  IMFMediaType** ppType) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetInputAvailableType", dwInputStreamID); hr != S_OK)
      return hr;
    if (ppType == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    return OfferType(false, dwTypeIndex, ppType);
  }

  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                   IMFMediaType** ppType) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetOutputAvailableType", dwOutputStreamID); hr != S_OK)
      return hr;
    if (ppType == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    return OfferType(true, dwTypeIndex, ppType);
  }

  HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamID, IMFMediaType* pType, DWORD dwFlags) override {
    if (const HRESULT hr = EnterStream("IMFTransform::SetInputType", dwInputStreamID); hr != S_OK) return hr;
    return SetTypeLocked(false, pType, dwFlags);
  }

  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType,
                                          DWORD dwFlags) override {
    if (const HRESULT hr = EnterStream("IMFTransform::SetOutputType", dwOutputStreamID); hr != S_OK)
      return hr;
    return SetTypeLocked(true, pType, dwFlags);
  }

  HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType** ppType) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetInputCurrentType", dwInputStreamID); hr != S_OK)
      return hr;
    return CurrentType(input_, {}, ppType);
  }

  HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType** ppType) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetOutputCurrentType", dwOutputStreamID); hr != S_OK)
      return hr;
    return CurrentType(output_, sequence_header_, ppType);
  }

  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD dwInputStreamID, DWORD* pdwFlags) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetInputStatus", dwInputStreamID); hr != S_OK)
      return hr;
    if (pdwFlags == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    *pdwFlags = AcceptsInput() ? DWORD{MFT_INPUT_STATUS_ACCEPT_DATA} : DWORD{0};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* pdwFlags) override {
    if (const HRESULT scripted = Enter("IMFTransform::GetOutputStatus"); scripted != S_OK) return scripted;
    if (pdwFlags == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    *pdwFlags = OutputReady() ? DWORD{MFT_OUTPUT_STATUS_SAMPLE_READY} : DWORD{0};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamID, IMFSample* pSample, DWORD dwFlags) override {
    if (const HRESULT hr = EnterStream("IMFTransform::ProcessInput", dwInputStreamID); hr != S_OK) return hr;
    if (pSample == nullptr) return E_POINTER;
    if (dwFlags != 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (!AcceptsInput()) return MF_E_NOTACCEPTING;
    const HRESULT hr = ConsumeInput(pSample);
    if (SUCCEEDED(hr)) NoteInput(pSample);
    return hr;
  }

  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                          MFT_OUTPUT_DATA_BUFFER* pOutputSamples, DWORD* pdwStatus) override {
    if (const HRESULT scripted = Enter("IMFTransform::ProcessOutput"); scripted != S_OK) return scripted;
    static_cast<void>(dwFlags);
    if (cOutputBufferCount != 1 || pOutputSamples == nullptr) return E_INVALIDARG;
    if (pdwStatus == nullptr) return E_POINTER;
    *pdwStatus = 0;
    pOutputSamples[0].dwStatus = 0;
    std::lock_guard lock(mutex_);
    return ProduceOutput(pOutputSamples[0]);
  }

 protected:
  TransformShell() = default;
  ~TransformShell() = default;

  HRESULT Enter(std::string_view operation) {
    if (const HRESULT scripted =
            detail::ScriptedHResult(operation, TargetOf(static_cast<IMFTransform*>(this)));
        scripted != S_OK) {
      return scripted;
    }
    return Admit(operation);
  }
  // What a transform answers a call before it looks at it; an asynchronous one refuses calls while locked.
  virtual HRESULT Admit(std::string_view operation) {
    static_cast<void>(operation);
    return S_OK;
  }
  // Enter, then MF_E_INVALIDSTREAMNUMBER for any stream but 0.
  HRESULT EnterStream(std::string_view operation, DWORD stream) {
    if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
    return stream == 0 ? S_OK : MF_E_INVALIDSTREAMNUMBER;
  }

  // What the stream info, message, status and processing calls ask of the transform, with mutex_ held.
  // The stream infos come zeroed.
  virtual void DescribeInput(MFT_INPUT_STREAM_INFO* info) const = 0;
  virtual void DescribeOutput(MFT_OUTPUT_STREAM_INFO* info) const = 0;
  virtual HRESULT HandleMessage(MFT_MESSAGE_TYPE message) = 0;
  // Only MFT_MESSAGE_SET_D3D_MANAGER carries a parameter that a stand-in transform reads.
  virtual HRESULT HandleMessageWithParam(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
    static_cast<void>(param);
    return HandleMessage(message);
  }
  virtual bool TypesSet() const { return input_ && output_; }
  virtual bool AcceptsInput() const = 0;
  virtual bool OutputReady() const = 0;
  // Takes one input that the types and AcceptsInput allow.
  virtual HRESULT ConsumeInput(IMFSample* sample) = 0;
  // Fills `output` (whose status is already 0) or answers why not; the types are not checked yet.
  virtual HRESULT ProduceOutput(MFT_OUTPUT_DATA_BUFFER& output) = 0;

  // The `index`th type the transform offers for one side (`output` or input), as a new media type.
  virtual HRESULT OfferType(bool output, DWORD index, IMFMediaType** type) = 0;
  // Checks `type` for one side and, unless `test_only`, makes it that side's type; a null `type` clears it.
  virtual HRESULT SetType(bool output, IMFMediaType* type, bool test_only) = 0;

  std::mutex mutex_;
  std::optional<VideoFormat> input_;
  std::optional<VideoFormat> output_;
  // What the output type carries as MF_MT_MPEG_SEQUENCE_HEADER; empty for uncompressed output.
  std::vector<BYTE> sequence_header_;

  HRESULT NotImplemented(std::string_view operation) {
    if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
    return E_NOTIMPL;
  }

  // What the transform was given, for its control; takes mutex_.
  EncoderGiven Given() {
    std::lock_guard lock(mutex_);
    EncoderGiven given{.inputs = inputs_taken_, .discontinuous_inputs = discontinuous_inputs_};
    if (given_output_type_) given.output_type = RecordOf(*given_output_type_);
    if (given_input_type_) given.input_type = RecordOf(*given_input_type_);
    return given;
  }

 private:
  // What the caller's object carries: a stand-in store's items are copied without a script firing or a
  // call being recorded, since the caller made no call; any other object is read as a caller would.
  template <class StandIn, class Interface>
  static AttributeList ItemsOf(Interface* object) {
    if (auto* own = dynamic_cast<StandIn*>(object); own != nullptr) return own->Items();
    AttributeList items;
    if (FAILED(items.ReadFrom(object))) items.Clear();
    return items;
  }

  HRESULT SetTypeLocked(bool output, IMFMediaType* type, DWORD flags) {
    if ((flags & ~DWORD{MFT_SET_TYPE_TEST_ONLY}) != 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    const bool test_only = (flags & MFT_SET_TYPE_TEST_ONLY) != 0;
    const HRESULT hr = SetType(output, type, test_only);
    if (FAILED(hr) || test_only) return hr;
    std::optional<AttributeList>& given = output ? given_output_type_ : given_input_type_;
    if (type != nullptr)
      given = ItemsOf<StandInMediaType>(type);
    else
      given.reset();
    // A side the transform dropped along with this one (the input goes with the output) was not kept.
    if (!output_) given_output_type_.reset();
    if (!input_) given_input_type_.reset();
    return hr;
  }

  void NoteInput(IMFSample* sample) {
    const AttributeList items = ItemsOf<StandInSample>(sample);
    const AttributeValue* flag = items.Find(MFSampleExtension_Discontinuity);
    const UINT32* value = flag != nullptr ? std::get_if<UINT32>(flag) : nullptr;
    if (value != nullptr && *value != 0) discontinuous_inputs_.push_back(inputs_taken_);
    ++inputs_taken_;
  }

  std::optional<AttributeList> given_output_type_;
  std::optional<AttributeList> given_input_type_;
  std::uint64_t inputs_taken_ = 0;
  std::vector<std::uint64_t> discontinuous_inputs_;

  HRESULT CurrentType(const std::optional<VideoFormat>& side, const std::vector<BYTE>& header,
                      IMFMediaType** type) {
    if (type == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!side) return MF_E_TRANSFORM_TYPE_NOT_SET;
    return MakeVideoType(*side, header, type);
  }
};

}  // namespace winsim
