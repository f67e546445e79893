// MFTEnumEx over the stand-in's transforms, and the activation objects it hands out.

#include <algorithm>
#include <string>
#include <vector>

#include "hardware_encoder.h"
#include "platform/mf.h"
#include "platform/sim/scripted_hresult.h"
#include "platform/sim/world.h"
#include "transform_activate.h"

namespace winsim {
namespace {

// A transform as the system's registry lists it for enumeration.
struct RegisteredTransform {
  GUID category;
  CLSID clsid;
  std::u16string friendly_name;
  UINT32 flags;  // MFT_ENUM_FLAG_SYNCMFT, _ASYNCMFT or _HARDWARE
  MFT_REGISTER_TYPE_INFO input;
  std::vector<MFT_REGISTER_TYPE_INFO> outputs;
};

// What a display driver registers for one of its adapter's encoders.
struct HardwareEncoderEntry {
  const char* codec;  // as the world names it
  CLSID clsid;
  const char16_t* name;
  std::vector<GUID> outputs;
};

// The software decoder (the encoder and the colour converter are created by class id only), then the
// hardware encoders of the world's adapters, adapter by adapter, as the system's sort puts hardware first.
std::vector<RegisteredTransform> Registered() {
  std::vector<RegisteredTransform> transforms;
  const std::vector<HardwareEncoderEntry> encoders = {
      {"h264", kH264HardwareEncoderClsid, u"Stand-in H.264 hardware encoder", {MFVideoFormat_H264}},
      {"hevc",
       kHevcHardwareEncoderClsid,
       u"Stand-in HEVC hardware encoder",
       {MFVideoFormat_HEVC, MFVideoFormat_H265}},
      {"av1", kAv1HardwareEncoderClsid, u"Stand-in AV1 hardware encoder", {MFVideoFormat_AV1}},
  };
  for (const WorldAdapter& adapter : CurrentWorld().adapters) {
    for (const HardwareEncoderEntry& encoder : encoders) {
      if (std::find(adapter.hardware_encoders.begin(), adapter.hardware_encoders.end(), encoder.codec) ==
          adapter.hardware_encoders.end()) {
        continue;
      }
      RegisteredTransform transform{MFT_CATEGORY_VIDEO_ENCODER,
                                    encoder.clsid,
                                    encoder.name,
                                    MFT_ENUM_FLAG_HARDWARE,
                                    {MFMediaType_Video, MFVideoFormat_NV12},
                                    {}};
      for (const GUID& output : encoder.outputs) transform.outputs.push_back({MFMediaType_Video, output});
      transforms.push_back(std::move(transform));
    }
  }
  transforms.push_back({MFT_CATEGORY_VIDEO_DECODER,
                        CLSID_CMSH264DecoderMFT,
                        u"Microsoft H264 Video Decoder MFT",
                        MFT_ENUM_FLAG_SYNCMFT,
                        {MFMediaType_Video, MFVideoFormat_H264},
                        {{MFMediaType_Video, MFVideoFormat_NV12}}});
  return transforms;
}

// A null type matches any, and a null subtype any of the major type.
bool Matches(const MFT_REGISTER_TYPE_INFO* wanted, const MFT_REGISTER_TYPE_INFO& registered) {
  return wanted == nullptr ||
         (wanted->guidMajorType == registered.guidMajorType &&
          (wanted->guidSubtype == GUID_NULL || wanted->guidSubtype == registered.guidSubtype));
}

HRESULT MakeActivate(const RegisteredTransform& transform, IMFActivate** activate) {
  auto made = quorv::com::Make<TransformActivate>(transform.clsid);
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->SetString(MFT_FRIENDLY_NAME_Attribute, transform.friendly_name.c_str());
  if (SUCCEEDED(hr)) hr = made->SetGUID(MFT_TRANSFORM_CLSID_Attribute, transform.clsid);
  if (SUCCEEDED(hr)) hr = made->SetUINT32(MF_TRANSFORM_FLAGS_Attribute, transform.flags);
  if (FAILED(hr)) return hr;
  *activate = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT TransformActivate::ActivateObject(REFIID riid, void** ppv) {
  if (const HRESULT scripted = Enter("IMFActivate::ActivateObject"); scripted != S_OK) return scripted;
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  std::lock_guard lock(activate_mutex_);
  if (!object_) {
    const HRESULT hr =
        CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(object_.GetAddressOf()));
    if (FAILED(hr)) return hr;
  }
  return object_->QueryInterface(riid, ppv);
}

HRESULT TransformActivate::ShutdownObject() {
  if (const HRESULT scripted = Enter("IMFActivate::ShutdownObject"); scripted != S_OK) return scripted;
  std::lock_guard lock(activate_mutex_);
  // An asynchronous transform is shut down before it is let go of; the others need nothing more.
  Microsoft::WRL::ComPtr<IMFShutdown> shutdown;
  if (object_ && SUCCEEDED(object_.As(&shutdown))) shutdown->Shutdown();
  object_.Reset();
  return S_OK;
}

HRESULT TransformActivate::DetachObject() {
  if (const HRESULT scripted = Enter("IMFActivate::DetachObject"); scripted != S_OK) return scripted;
  std::lock_guard lock(activate_mutex_);
  object_.Reset();
  return S_OK;
}

}  // namespace winsim

HRESULT MFTEnumEx(GUID guidCategory, UINT32 Flags, const MFT_REGISTER_TYPE_INFO* pInputType,
                  const MFT_REGISTER_TYPE_INFO* pOutputType, IMFActivate*** pppMFTActivate,
                  UINT32* pnumMFTActivate) {
  if (const HRESULT scripted = winsim::detail::ScriptedHResult("MFTEnumEx"); scripted != S_OK)
    return scripted;
  if (pppMFTActivate == nullptr || pnumMFTActivate == nullptr) return E_POINTER;
  *pppMFTActivate = nullptr;
  *pnumMFTActivate = 0;
  const UINT32 flags =
      Flags == 0 ? UINT32{MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT | MFT_ENUM_FLAG_SORTANDFILTER}
                 : Flags;
  const std::vector<winsim::RegisteredTransform> registered = winsim::Registered();
  std::vector<const winsim::RegisteredTransform*> found;
  for (const auto& transform : registered) {
    const bool output_matches =
        std::any_of(transform.outputs.begin(), transform.outputs.end(),
                    [&](const auto& output) { return winsim::Matches(pOutputType, output); });
    if (transform.category == guidCategory && (transform.flags & flags) != 0 &&
        winsim::Matches(pInputType, transform.input) && output_matches) {
      found.push_back(&transform);
    }
  }
  if (found.empty()) return S_OK;
  auto* activates = static_cast<IMFActivate**>(CoTaskMemAlloc(found.size() * sizeof(IMFActivate*)));
  if (activates == nullptr) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (const HRESULT hr = winsim::MakeActivate(*found[i], &activates[i]); FAILED(hr)) {
      while (i > 0) activates[--i]->Release();
      CoTaskMemFree(activates);
      return hr;
    }
  }
  *pppMFTActivate = activates;
  *pnumMFTActivate = static_cast<UINT32>(found.size());
  return S_OK;
}
