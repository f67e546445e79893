// The video processor calls of the immediate context. The stand-in's processor converts B8G8R8A8 to NV12
// on the CPU, with the maths of BT.709 studio range, and refuses every other combination rather than
// write something a real processor would not.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bgra_to_nv12.h"
#include "immediate_context.h"
#include "platform/sim/scripted_hresult.h"
#include "stand_in_video_processor.h"
#include "texture_layout.h"

namespace winsim {
namespace {

// Returns the processor only when it is a StandInVideoProcessor created on `device`. A null
// pointer, another implementation's processor or a processor of another device all give null,
// which the setters treat as a call to ignore and VideoProcessorBlt as E_INVALIDARG.
StandInVideoProcessor* OwnProcessor(ID3D11VideoProcessor* processor, ID3D11Device& device) {
  auto* own = dynamic_cast<StandInVideoProcessor*>(processor);
  return own != nullptr && own->device() == &device ? own : nullptr;
}

// Builds the text logged with each rectangle call. For example, stream 0, enable 1 and {0,0,64,32}
// give "stream=0 enable=1 rect=0,0,64,32". A null rect adds nothing, so a disabling call without a
// rect logs only the stream and the flag.
std::string RectDetail(UINT stream, BOOL enable, const RECT* rect) {
  std::string detail = "stream=" + std::to_string(stream) + " enable=" + std::to_string(enable);
  if (rect != nullptr) {
    detail += " rect=" + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
              std::to_string(rect->right) + "," + std::to_string(rect->bottom);
  }
  return detail;
}

// The rectangle covering the whole texture, used when no source or destination rect is enabled; a
// 1920x1080 description gives {0,0,1920,1080}.
RECT WholeOf(const D3D11_TEXTURE2D_DESC& desc) {
  return {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

// Zero or negative width or height counts as empty, so {10,0,10,5} is empty, and so is the
// inverted {20,0,10,5}.
bool Empty(const RECT& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

// The only conversion the stand-in implements, without scaling, from one progressive frame.
bool CanBlit(const VideoProcessorSettings& settings, const RECT& source, const RECT& target,
             const D3D11_VIDEO_PROCESSOR_STREAM& stream) {
  // Source and target must match in width and height but not in position. So {0,0,64,32} to
  // {16,8,80,40} passes, while {0,0,64,32} to {0,0,32,16} is refused. Reference frames, a
  // right-eye surface and any colour space pair other than full-range RGB in and studio YCbCr out
  // are refused too.
  return settings.stream_color_space == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 &&
         settings.output_color_space == DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709 && !Empty(source) &&
         !Empty(target) && source.right - source.left == target.right - target.left &&
         source.bottom - source.top == target.bottom - target.top && stream.PastFrames == 0 &&
         stream.FutureFrames == 0 && stream.pInputSurfaceRight == nullptr;
}

// A disabled rectangle is the whole surface.
void SetStreamRect(std::string_view operation, ID3D11VideoProcessor* video_processor, ID3D11Device& device,
                   UINT stream, BOOL enable, const RECT* rect,
                   std::optional<RECT> VideoProcessorSettings::*member) {
  // The call is logged before any check, so calls that are then ignored still appear in the
  // record.
  detail::OnCall(operation, TargetOf(video_processor), RectDetail(stream, enable, rect));
  StandInVideoProcessor* processor = OwnProcessor(video_processor, device);
  // Only stream 0 is kept. Other streams, foreign processors and an enabled rect with a null
  // pointer change nothing, and nothing reports that they were dropped.
  if (processor == nullptr || stream != 0 || (enable && rect == nullptr)) return;
  // The member pointer lets the source and destination setters share this path. Disabling stores
  // nullopt, which VideoProcessorBlt turns into the whole surface.
  processor->Update([&](VideoProcessorSettings& settings) {
    settings.*member = enable ? std::optional<RECT>(*rect) : std::nullopt;
  });
}

}  // namespace

void ImmediateContext::VideoProcessorSetStreamSourceRect(ID3D11VideoProcessor* pVideoProcessor,
                                                         UINT StreamIndex, BOOL Enable, const RECT* pRect) {
  SetStreamRect("ID3D11VideoContext::VideoProcessorSetStreamSourceRect", pVideoProcessor, device_,
                StreamIndex, Enable, pRect, &VideoProcessorSettings::source_rect);
}

void ImmediateContext::VideoProcessorSetStreamDestRect(ID3D11VideoProcessor* pVideoProcessor,
                                                       UINT StreamIndex, BOOL Enable, const RECT* pRect) {
  SetStreamRect("ID3D11VideoContext::VideoProcessorSetStreamDestRect", pVideoProcessor, device_, StreamIndex,
                Enable, pRect, &VideoProcessorSettings::dest_rect);
}

void ImmediateContext::VideoProcessorSetStreamAutoProcessingMode(ID3D11VideoProcessor* pVideoProcessor,
                                                                 UINT StreamIndex, BOOL Enable) {
  detail::OnCall("ID3D11VideoContext::VideoProcessorSetStreamAutoProcessingMode", TargetOf(pVideoProcessor),
                 "stream=" + std::to_string(StreamIndex) + " enable=" + std::to_string(Enable));
  StandInVideoProcessor* processor = OwnProcessor(pVideoProcessor, device_);
  if (processor == nullptr || StreamIndex != 0) return;
  // Stored in the processor's settings, but neither CanBlit nor VideoProcessorBlt reads
  // auto_processing, so it leaves the conversion unchanged.
  processor->Update([&](VideoProcessorSettings& settings) { settings.auto_processing = Enable != FALSE; });
}

void ImmediateContext::VideoProcessorSetOutputColorSpace1(ID3D11VideoProcessor* pVideoProcessor,
                                                          DXGI_COLOR_SPACE_TYPE ColorSpace) {
  detail::OnCall("ID3D11VideoContext1::VideoProcessorSetOutputColorSpace1", TargetOf(pVideoProcessor),
                 "color_space=" + std::to_string(ColorSpace));
  StandInVideoProcessor* processor = OwnProcessor(pVideoProcessor, device_);
  if (processor == nullptr) return;
  // The output colour space belongs to the whole processor, so unlike the stream setters there is
  // no stream index to check.
  processor->Update([&](VideoProcessorSettings& settings) { settings.output_color_space = ColorSpace; });
}

void ImmediateContext::VideoProcessorSetStreamColorSpace1(ID3D11VideoProcessor* pVideoProcessor,
                                                          UINT StreamIndex,
                                                          DXGI_COLOR_SPACE_TYPE ColorSpace) {
  detail::OnCall("ID3D11VideoContext1::VideoProcessorSetStreamColorSpace1", TargetOf(pVideoProcessor),
                 "stream=" + std::to_string(StreamIndex) + " color_space=" + std::to_string(ColorSpace));
  StandInVideoProcessor* processor = OwnProcessor(pVideoProcessor, device_);
  if (processor == nullptr || StreamIndex != 0) return;
  // Only stream 0's colour space is stored. CanBlit later requires it to be full-range RGB with
  // BT.709 primaries.
  processor->Update([&](VideoProcessorSettings& settings) { settings.stream_color_space = ColorSpace; });
}

HRESULT ImmediateContext::VideoProcessorBlt(ID3D11VideoProcessor* pVideoProcessor,
                                            ID3D11VideoProcessorOutputView* pView, UINT OutputFrame,
                                            UINT StreamCount, const D3D11_VIDEO_PROCESSOR_STREAM* pStreams) {
  // A scripted failure is returned before anything else, ahead of device removal and all argument
  // checks.
  if (const HRESULT hr = detail::ScriptedHResult("ID3D11VideoContext::VideoProcessorBlt", Target(),
                                                 "streams=" + std::to_string(StreamCount));
      FAILED(hr)) {
    return hr;
  }
  // Any failure from GetDeviceRemovedReason is reported as DXGI_ERROR_DEVICE_REMOVED, not as the
  // recorded reason.
  if (FAILED(device_.GetDeviceRemovedReason())) return DXGI_ERROR_DEVICE_REMOVED;
  StandInVideoProcessor* processor = OwnProcessor(pVideoProcessor, device_);
  auto* output = dynamic_cast<StandInVideoProcessorOutputView*>(pView);
  // The stand-in's processor has one input stream.
  if (processor == nullptr || output == nullptr || output->texture()->device() != &device_ ||
      StreamCount != 1 || pStreams == nullptr) {
    return E_INVALIDARG;
  }
  // Only the first entry is read, since StreamCount has been required to be 1.
  const D3D11_VIDEO_PROCESSOR_STREAM& stream = pStreams[0];
  // A disabled stream succeeds without touching the output, which keeps its earlier contents.
  if (!stream.Enable) return S_OK;
  auto* input = dynamic_cast<StandInVideoProcessorInputView*>(stream.pInputSurface);
  if (input == nullptr || input->texture()->device() != &device_) return E_INVALIDARG;
  // OutputFrame has no effect on the conversion.
  static_cast<void>(OutputFrame);

  // Held by value, so the checks and the conversion below all use one set of rects and colour
  // spaces.
  const VideoProcessorSettings settings = processor->settings();
  const D3D11_TEXTURE2D_DESC& source_desc = input->texture()->desc();
  const D3D11_TEXTURE2D_DESC& target_desc = output->texture()->desc();
  // A rect that was never enabled, or was disabled, falls back to the whole texture. With no
  // rects, a 64x32 input to a 64x32 output converts everything, while a 64x32 input to a 128x64
  // output fails CanBlit.
  const RECT source = settings.source_rect.value_or(WholeOf(source_desc));
  const RECT target = settings.dest_rect.value_or(WholeOf(target_desc));
  if (!CanBlit(settings, source, target, stream)) return E_INVALIDARG;

  // The input is read as one packed plane, row_bytes by height, from the view's first slice.
  const PlaneLayout& source_plane = input->planes().layout;
  std::vector<std::uint8_t> texels(std::size_t{source_plane.row_bytes} * source_plane.height);
  input->texture()->ReadPlaneInto(input->planes().first_slice, source_plane, texels.data());
  // Plane 0 of the NV12 output holds luma and plane 1 the chroma.
  const PlaneLayout luma_plane = *PlaneLayoutOf(target_desc, 0);
  const PlaneLayout chroma_plane = *PlaneLayoutOf(target_desc, 1);
  std::vector<std::uint8_t> luma(std::size_t{luma_plane.row_bytes} * luma_plane.height);
  std::vector<std::uint8_t> chroma(std::size_t{chroma_plane.row_bytes} * chroma_plane.height);
  // Both output planes are read before converting, so the whole planes written back below keep the
  // existing bytes wherever the conversion writes none.
  output->texture()->ReadPlaneInto(0, luma_plane, luma.data());
  output->texture()->ReadPlaneInto(0, chroma_plane, chroma.data());
  const BgraPicture picture{texels.data(), source_plane.row_bytes, source_desc.Width, source_desc.Height};
  // A single row pitch, luma's, is given for both planes.
  Nv12Picture converted{luma.data(), chroma.data(), luma_plane.row_bytes, target_desc.Width,
                        target_desc.Height};
  // Converts only the pixels inside `source` into `target`, which CanBlit has made the same size.
  ConvertBgraToNv12Studio709(picture, source, converted, target);
  output->texture()->WritePlane(0, luma_plane, luma.data());
  output->texture()->WritePlane(0, chroma_plane, chroma.data());
  return S_OK;
}

}  // namespace winsim
