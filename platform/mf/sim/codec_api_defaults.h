#pragma once

#include "platform/mf.h"

namespace winsim {

// The ICodecAPI methods the stand-in's encoders leave out (ranges, defaults, events and saved settings),
// answered E_NOTIMPL after their scripts. `Shell` is the encoder's TransformShell, whose interfaces include
// ICodecAPI.
template <class Shell>
class CodecApiDefaults : public Shell {
 public:
  HRESULT STDMETHODCALLTYPE GetParameterRange(const GUID*, VARIANT*, VARIANT*, VARIANT*) override {
    return this->NotImplemented("ICodecAPI::GetParameterRange");
  }
  HRESULT STDMETHODCALLTYPE GetParameterValues(const GUID*, VARIANT**, ULONG*) override {
    return this->NotImplemented("ICodecAPI::GetParameterValues");
  }
  HRESULT STDMETHODCALLTYPE GetDefaultValue(const GUID*, VARIANT*) override {
    return this->NotImplemented("ICodecAPI::GetDefaultValue");
  }
  HRESULT STDMETHODCALLTYPE RegisterForEvent(const GUID*, LONG_PTR) override {
    return this->NotImplemented("ICodecAPI::RegisterForEvent");
  }
  HRESULT STDMETHODCALLTYPE UnregisterForEvent(const GUID*) override {
    return this->NotImplemented("ICodecAPI::UnregisterForEvent");
  }
  HRESULT STDMETHODCALLTYPE SetAllDefaults() override {
    return this->NotImplemented("ICodecAPI::SetAllDefaults");
  }
  HRESULT STDMETHODCALLTYPE SetValueWithNotify(const GUID*, VARIANT*, GUID**, ULONG*) override {
    return this->NotImplemented("ICodecAPI::SetValueWithNotify");
  }
  HRESULT STDMETHODCALLTYPE SetAllDefaultsWithNotify(GUID**, ULONG*) override {
    return this->NotImplemented("ICodecAPI::SetAllDefaultsWithNotify");
  }
  HRESULT STDMETHODCALLTYPE GetAllSettings(IStream*) override {
    return this->NotImplemented("ICodecAPI::GetAllSettings");
  }
  HRESULT STDMETHODCALLTYPE SetAllSettings(IStream*) override {
    return this->NotImplemented("ICodecAPI::SetAllSettings");
  }
  HRESULT STDMETHODCALLTYPE SetAllSettingsWithNotify(IStream*, GUID**, ULONG*) override {
    return this->NotImplemented("ICodecAPI::SetAllSettingsWithNotify");
  }

 protected:
  CodecApiDefaults() = default;
  ~CodecApiDefaults() = default;
};

}  // namespace winsim
