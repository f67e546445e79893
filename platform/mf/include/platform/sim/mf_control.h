#pragma once

// Test control of the Media Foundation platform stand-in. Only tests and demo tools include this.
//
// Scriptable operations, by the names platform/sim/call_script.h takes, and their targets:
//   "MFStartup", "MFShutdown", "MFCreateAttributes", "MFCreateMediaType", "MFCreateSample",
//   "MFCreateMemoryBuffer", "MFCreateAlignedMemoryBuffer", "MFCreateDXGISurfaceBuffer",
//   "MFCreateEventQueue", "MFCreateMediaEvent", "MFCreateStreamDescriptor",
//   "MFCreatePresentationDescriptor"               any
//   "IMFAttributes::" followed by any method name of IMFAttributes ("IMFAttributes::GetUINT32", ...)
//                                                  the object's IMFAttributes pointer, also for media
//                                                  types, samples, events and descriptors
//   "IMFMediaType::GetMajorType", "::IsCompressedFormat", "::IsEqual"   the type's IMFAttributes pointer
//   "IMFMediaEvent::GetType", "::GetExtendedType", "::GetStatus", "::GetValue"   the event's IMFAttributes
//                                                  pointer
//   "IMFMediaEventQueue::" followed by any method name of IMFMediaEventQueue   the queue
//   "IMFStreamDescriptor::GetStreamIdentifier", "::GetMediaTypeHandler"   the descriptor's IMFAttributes
//                                                  pointer
//   "IMFPresentationDescriptor::GetStreamDescriptorCount", "::GetStreamDescriptorByIndex",
//   "::SelectStream", "::DeselectStream", "::Clone"   the descriptor's IMFAttributes pointer
//   "IMFMediaTypeHandler::" followed by any method name of IMFMediaTypeHandler   the handler
//   "IMFSample::GetSampleTime", "::SetSampleTime", "::GetSampleDuration", "::SetSampleDuration",
//   "::GetBufferCount", "::GetBufferByIndex", "::ConvertToContiguousBuffer", "::AddBuffer"   the sample
//   "IMFMediaBuffer::Lock", "::Unlock", "::GetCurrentLength", "::SetCurrentLength", "::GetMaxLength"
//                                                  the buffer, a memory or a DXGI surface buffer
//   "IMFDXGIBuffer::GetResource", "::GetSubresourceIndex"   the buffer (its IMFMediaBuffer pointer)
//   "CoCreateInstance"                             any (platform/com's scripts; the stand-in's transforms
//                                                  are created through it)
//   "IMFTransform::" followed by any method name of IMFTransform ("IMFTransform::ProcessInput", ...)
//                                                  the transform's IMFTransform pointer
//   "MFTEnumEx"                                    any
//   "IMFActivate::ActivateObject", "::ShutdownObject", "::DetachObject"   the activation object's
//                                                  IMFAttributes pointer
//   "ICodecAPI::" followed by any method name of ICodecAPI ("ICodecAPI::SetValue", ...)
//                                                  the encoder's IMFTransform pointer as well, so that one
//                                                  target names the whole encoder
//   "IMFMediaEventGenerator::GetEvent", "::BeginGetEvent", "::EndGetEvent", "::QueueEvent"
//                                                  a hardware encoder's IMFTransform pointer
// A scripted failure returns the scripted code as the call's HRESULT and changes nothing. The MFCreate...
// functions above, "MFCreateDXGIDeviceManager" and "CoCreateInstance" also honour
// winsim::SucceedWithoutObject: S_OK and a null object.
//
// Event queues deliver to a BeginGetEvent callback on one work-queue thread of the process, in queueing
// order; a callback still waiting when the queue shuts down is released without being called.
// MFGetSystemTime reads the monotonic clock. A media type's representations are not made
// (GetRepresentation answers E_NOTIMPL).
//
// The transforms, none of which provides output samples unless told to (MFTEnumEx lists the decoder, as a
// synchronous video decoder from H.264 to NV12, and the hardware encoders; activation objects create them
// through CoCreateInstance):
// - CLSID_CColorConvertDMO converts RGB32 (MF_MT_DEFAULT_STRIDE honoured, negative for bottom-up) to NV12
//   of the same even size, BT.709 in limited range, one picture in and one out at a time.
// - CLSID_MSH264EncoderMFT encodes NV12, IYUV or I420 with OpenH264. It holds two pictures back unless
//   CODECAPI_AVLowLatencyMode is on; an input buffer shorter than width * height * 3 / 2 bytes is
//   MF_E_BUFFERTOOSMALL and a longer one E_INVALIDARG; an output buffer too small for the access unit is
//   MF_E_BUFFERTOOSMALL and keeps it for the next call. Quality rate control without
//   CODECAPI_AVEncVideoEncodeQP encodes at QP 26; B pictures are accepted as a setting but never made.
// - CLSID_CMSH264DecoderMFT decodes H.264 (one access unit a sample) with OpenH264 to NV12 in the coded
//   size (16-aligned, stride the coded width, black beyond the visible picture). The first picture and
//   every change of size answer MF_E_TRANSFORM_STREAM_CHANGE; the output type offered then has the coded
//   size and the visible one as MF_MT_MINIMUM_DISPLAY_APERTURE. Without MF_LOW_LATENCY on its attributes it
//   holds two pictures back until more input or a drain; end of stream alone lets none out. Damaged input
//   is taken and gives no picture.
// - The hardware encoders of the world's adapters (`hardware_encoders` of each adapter, all three by
//   default), listed for MFT_CATEGORY_VIDEO_ENCODER with MFT_ENUM_FLAG_HARDWARE, output H.264 (OpenH264),
//   HEVC under both 'HEVC' and 'H265' (x265, Main or Main10) or AV1 (libaom in real-time mode, 8 or 10
//   bits). They are asynchronous: until MF_TRANSFORM_ASYNC_UNLOCK is set on GetAttributes' store every other
//   IMFTransform call answers MF_E_TRANSFORM_ASYNC_LOCKED. Their attributes carry MF_TRANSFORM_ASYNC and
//   MF_SA_D3D11_AWARE, their input stream's MF_SA_D3D11_BINDFLAGS = D3D11_BIND_VIDEO_ENCODER. Output type
//   first (size, rate, MF_MT_AVG_BITRATE), then NV12 input (P010 too for HEVC and AV1, which makes a 10-bit
//   stream); the engine starts at MFT_MESSAGE_NOTIFY_BEGIN_STREAMING or START_OF_STREAM, which also sends
//   the first METransformNeedInput. Each input (only after a METransformNeedInput, else
//   MF_E_NOTACCEPTING) is encoded on the encoder's own thread, then METransformHaveOutput and the next
//   METransformNeedInput follow; a failing engine sends MEError with E_FAIL instead of the output. With an
//   input depth N (SetHardwareEncoderInputDepth) it asks for N inputs before it encodes the oldest and keeps
//   N in flight after that. MFT_MESSAGE_COMMAND_DRAIN encodes what it holds, then sends
//   METransformDrainComplete; MFT_MESSAGE_COMMAND_FLUSH drops what it holds and the requests for input it
//   made. After either it asks for input again only at MFT_MESSAGE_NOTIFY_START_OF_STREAM. A format change
//   (SignalOutputStreamChange) clears the output type at the next ProcessOutput, which answers
//   MF_E_TRANSFORM_STREAM_CHANGE; the held outputs wait until the caller sets the same type again.
//   IMFShutdown::Shutdown ends its worker and events, and every later call answers MF_E_SHUTDOWN;
//   IMFActivate::ShutdownObject shuts it down too. Released without it, the encoder is counted in
//   MFLiveObjects::transforms_released_without_shutdown and reported on stderr, since on Windows it would
//   live on with its worker. ICodecAPI: rate-control mode,
//   mean bit rate and QP change the running engine (x265 restarts with an IDR picture), GOP size counts at
//   the start only, CODECAPI_AVEncVideoForceKeyFrame makes the next picture a key picture. The H.264
//   encoder alone has CODECAPI_AVEncVideoLTRBufferControl (up to 2 frames), MarkLTRFrame and
//   UseLTRFrame; with them set, each output carries MFSampleExtension_LongTermReferenceFrameInfo (the
//   marked slot or 0xFFFF, the used slots from bit 16). The engines keep no long-term references: an
//   input that uses one is encoded as an IDR picture, which any decoder takes as the recovery it asked
//   for.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/mf.h"

namespace winsim {

struct MFLiveObjects {
  std::int64_t attribute_stores = 0;
  std::int64_t media_types = 0;
  std::int64_t samples = 0;
  std::int64_t memory_buffers = 0;
  std::int64_t transforms = 0;
  // What MFTEnumEx hands out.
  std::int64_t activates = 0;
  std::int64_t dxgi_surface_buffers = 0;
  std::int64_t event_queues = 0;
  // Events and the asynchronous results that carry them to callbacks.
  std::int64_t events = 0;
  std::int64_t async_results = 0;
  // Presentation and stream descriptors and media type handlers.
  std::int64_t descriptors = 0;
  // Asynchronous transforms whose last release came without IMFShutdown::Shutdown, ever in this process:
  // leaks that no later release can mend.
  std::int64_t transforms_released_without_shutdown = 0;
  friend bool operator==(const MFLiveObjects&, const MFLiveObjects&) = default;
  friend std::ostream& operator<<(std::ostream& out, const MFLiveObjects& live);
};

// Stand-in objects that have not been destroyed yet, for leak checks.
MFLiveObjects CountLiveMFObjects();

// How many MFStartup calls of this process no MFShutdown has balanced yet.
int MediaFoundationStartupCount();

// One ICodecAPI::SetValue a hardware encoder accepted: the property, the VARIANT type and the value
// (VT_BOOL as 0 or 1).
struct HardwareCodecValue {
  GUID api{};
  VARTYPE type = VT_EMPTY;
  UINT64 value = 0;
  friend bool operator==(const HardwareCodecValue&, const HardwareCodecValue&) = default;
};

// A media type as the caller handed it to a transform: every attribute with its value, in the order they
// were first set. An interface held as an attribute is recorded as being one, so that a record keeps
// nothing alive.
struct MediaTypeRecord {
  struct Interface {
    friend bool operator==(const Interface&, const Interface&) = default;
  };
  using Value =
      std::variant<UINT32, UINT64, double, GUID, std::basic_string<WCHAR>, std::vector<UINT8>, Interface>;
  std::vector<std::pair<GUID, Value>> items;

  // The value of `key` when the type carries it as a T; nothing when it is missing or of another type.
  template <class T>
  std::optional<T> Get(const GUID& key) const {
    for (const auto& [item_key, value] : items) {
      if (item_key != key) continue;
      if (const T* typed = std::get_if<T>(&value)) return *typed;
      return std::nullopt;
    }
    return std::nullopt;
  }
  friend bool operator==(const MediaTypeRecord&, const MediaTypeRecord&) = default;
};

// What an encoder transform was given: for each side the type it holds, as the caller set it (the last one
// SetOutputType or SetInputType accepted, without MFT_SET_TYPE_TEST_ONLY; nothing once the transform
// dropped it), and which of the input samples ProcessInput took carried MFSampleExtension_Discontinuity
// non-zero.
struct EncoderGiven {
  std::optional<MediaTypeRecord> output_type;
  std::optional<MediaTypeRecord> input_type;
  std::uint64_t inputs = 0;
  // Indexes among the inputs taken, counting from 0, oldest first.
  std::vector<std::uint64_t> discontinuous_inputs;
};

// What the most recently created software H.264 encoder (CLSID_MSH264EncoderMFT, of those still alive) was
// given.
std::optional<EncoderGiven> LatestSoftwareH264Encoder();

// What the most recently created hardware encoder (of those still alive) was told.
struct HardwareEncoderRecord {
  EncoderGiven given;
  bool unlocked = false;  // MF_TRANSFORM_ASYNC_UNLOCK
  bool device_manager = false;
  std::vector<HardwareCodecValue> values;  // in the order they were set
};
std::optional<HardwareEncoderRecord> LatestHardwareEncoder();

// Whether the hardware encoders created from now on provide their output samples
// (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES: a new memory-buffer sample from each ProcessOutput, which refuses a
// caller's sample) instead of writing into the caller's; false in a new process.
void SetHardwareEncodersProvideSamples(bool provide);

// How many inputs the hardware encoders created from now on ask for before their first output, and keep
// in flight after it (0 counts as 1); 1 in a new process.
void SetHardwareEncoderInputDepth(std::size_t depth);

// Queues an event of `type` with `status` on the most recently created hardware encoder's event
// generator, after what it has queued already; false when no hardware encoder is alive.
bool QueueHardwareEncoderEvent(MediaEventType type, HRESULT status);

// While held, the most recently created hardware encoder encodes nothing: what it takes stays in flight and
// no METransformHaveOutput comes. False when no hardware encoder is alive.
bool HoldHardwareEncoderOutput(bool hold);

// The next picture of the most recently created hardware encoder fails in its engine: MEError with E_FAIL
// instead of METransformHaveOutput, and no output. False when no hardware encoder is alive.
bool FailNextHardwareEncoderPicture();

// Makes the H.264 encoder or the hardware encoder `encoder` behave as if its output format had changed
// inside the stream: its next ProcessOutput answers MF_E_TRANSFORM_STREAM_CHANGE with
// MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE and no sample, and ProcessInput and ProcessOutput answer
// MF_E_TRANSFORM_TYPE_NOT_SET until the caller sets the output type again (the held inputs and outputs
// survive). False when `encoder` is neither.
bool SignalOutputStreamChange(IMFTransform* encoder);

}  // namespace winsim

namespace winsim::detail {

// What a stand-in call that needs a started platform answers first: S_OK, or
// MF_E_PLATFORM_NOT_INITIALIZED before MFStartup and after the last MFShutdown.
HRESULT RequireStartedPlatform();

std::int64_t HardwareEncodersReleasedWithoutShutdown();

}  // namespace winsim::detail
