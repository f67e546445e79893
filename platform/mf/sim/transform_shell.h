#pragma once

#include <string_view>

#include "platform/mf.h"
#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"

namespace winsim {

// What the stand-in's transforms share: one input and one output stream, both with id 0, fixed for the
// transform's life, and the methods that a fixed-stream transform without attributes answers as Windows'
// own do (E_NOTIMPL for stream ids, attributes, adding and deleting streams, output bounds and events).
// `ComObject` is the transform's quorv::com::RuntimeClass, whose interfaces include IMFTransform once.
// Every call, ICodecAPI's too, is scripted and recorded against the transform's IMFTransform pointer.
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

  HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType** ppType) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetInputCurrentType", dwInputStreamID); hr != S_OK)
      return hr;
    if (ppType == nullptr) return E_POINTER;
    return CurrentType(false, ppType);
  }

  HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType** ppType) override {
    if (const HRESULT hr = EnterStream("IMFTransform::GetOutputCurrentType", dwOutputStreamID); hr != S_OK)
      return hr;
    if (ppType == nullptr) return E_POINTER;
    return CurrentType(true, ppType);
  }

 protected:
  TransformShell() = default;
  ~TransformShell() = default;

  HRESULT Enter(std::string_view operation) {
    return detail::ScriptedHResult(operation, TargetOf(static_cast<IMFTransform*>(this)));
  }
  // Enter, then MF_E_INVALIDSTREAMNUMBER for any stream but 0.
  HRESULT EnterStream(std::string_view operation, DWORD stream) {
    if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
    return stream == 0 ? S_OK : MF_E_INVALIDSTREAMNUMBER;
  }

  // A new media type describing the current input or output type; MF_E_TRANSFORM_TYPE_NOT_SET without one.
  virtual HRESULT CurrentType(bool output, IMFMediaType** type) = 0;

  HRESULT NotImplemented(std::string_view operation) {
    if (const HRESULT scripted = Enter(operation); scripted != S_OK) return scripted;
    return E_NOTIMPL;
  }
};

}  // namespace winsim
