#pragma once

#include <platform/d3d11.h>
#include <platform/mf.h>

#include <expected>
#include <memory>
#include <string>

#include "contract/encoder_config.h"
#include "d3d11/nv12_converter.h"
#include "d3d11_hdr/hdr_p010_converter.h"

namespace quorv::encode::mft {

// One hardware encoder transform made ready to stream, with what the backend feeds it through.
struct HardwareTransform {
  Microsoft::WRL::ComPtr<IMFTransform> transform;
  Microsoft::WRL::ComPtr<ICodecAPI> codec;
  Microsoft::WRL::ComPtr<IMFMediaEventGenerator> events;
  Microsoft::WRL::ComPtr<IMFDXGIDeviceManager> device_manager;
  UINT reset_token = 0;
  bool ltr_enabled = false;
  // One of the two, by `hdr`.
  std::unique_ptr<Nv12Converter> nv12;
  std::unique_ptr<HdrP010Converter> p010;
  // One DXGI surface buffer over the converter's output texture.
  Microsoft::WRL::ComPtr<IMFSample> input_sample;
  // Only when the transform does not provide output samples.
  Microsoft::WRL::ComPtr<IMFSample> output_sample;
};

// The compressed subtype the transforms are enumerated and configured with.
const GUID& hardware_subtype(VideoCodec codec);

// Activates one enumerated transform and takes it through every creation step up to the start of the
// stream; a failing step gives its error text, after the activation object shut the transform down.
std::expected<HardwareTransform, std::string> set_up_hardware_transform(IMFActivate* activate,
                                                                        ID3D11Device* device,
                                                                        const EncoderConfig& config);

// Shuts the transform down, as an asynchronous transform must be before its last release: its worker and
// event queue end, and it answers MF_E_SHUTDOWN from then on.
void shut_down(HardwareTransform& made);

}  // namespace quorv::encode::mft
