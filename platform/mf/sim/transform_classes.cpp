// The classes of the Media Foundation stand-in that CoCreateInstance makes. The anchor below is what
// platform/mf's CMake target asks the linker to keep (SIM_KEEP_SYMBOLS), so that this file, and with it
// the registrations, goes into every program that links platform_mf.

#include "colour_converter.h"
#include "h264_decoder.h"
#include "h264_encoder.h"
#include "hardware_encoder.h"
#include "platform/com_object.h"
#include "platform/sim/class_registry.h"

extern "C" {
extern const int quorv_mf_transform_classes;
const int quorv_mf_transform_classes = 1;
}

namespace winsim {
namespace {

template <class Transform>
HRESULT CreateTransform(REFIID riid, void** object) {
  auto transform = quorv::com::Make<Transform>();
  if (!transform) return E_OUTOFMEMORY;
  return transform->QueryInterface(riid, object);
}

template <HardwareCodec codec>
HRESULT CreateHardwareEncoder(REFIID riid, void** object) {
  auto transform = quorv::com::Make<HardwareEncoder>(codec);
  if (!transform) return E_OUTOFMEMORY;
  return transform->QueryInterface(riid, object);
}

const bool g_registered = [] {
  detail::RegisterInProcessClass(CLSID_CColorConvertDMO, &CreateTransform<ColourConverter>);
  detail::RegisterInProcessClass(CLSID_MSH264EncoderMFT, &CreateTransform<H264Encoder>);
  detail::RegisterInProcessClass(CLSID_CMSH264DecoderMFT, &CreateTransform<H264Decoder>);
  detail::RegisterInProcessClass(kH264HardwareEncoderClsid, &CreateHardwareEncoder<HardwareCodec::kH264>);
  detail::RegisterInProcessClass(kHevcHardwareEncoderClsid, &CreateHardwareEncoder<HardwareCodec::kHevc>);
  detail::RegisterInProcessClass(kAv1HardwareEncoderClsid, &CreateHardwareEncoder<HardwareCodec::kAv1>);
  return true;
}();

}  // namespace
}  // namespace winsim
