// The video processor side of the stand-in device: the stand-in's processor reads B8G8R8A8 textures and
// writes NV12 ones (immediate_context.cpp blits).

#include <string>

#include "platform/sim/scripted_hresult.h"
#include "stand_in_device.h"
#include "stand_in_texture.h"
#include "stand_in_video_processor.h"
#include "texture_layout.h"

namespace winsim {
namespace {

// Turns 1280 and 720 into "1280x720", for the detail text passed with the scripted call.
std::string SizeDetail(UINT width, UINT height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The Usage bound admits the three D3D11_VIDEO_USAGE values, from playback-normal to
// optimal-quality. Zero sizes are rejected.
bool IsValidContent(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& desc) {
  // Interlaced input would need the deinterlacing the stand-in does not do.
  return desc.InputFrameFormat == D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE && desc.InputWidth != 0 &&
         desc.InputHeight != 0 && desc.OutputWidth != 0 && desc.OutputHeight != 0 &&
         desc.Usage <= D3D11_VIDEO_USAGE_OPTIMAL_QUALITY;
}

}  // namespace

bool StandInDevice::OwnEnumerator(ID3D11VideoProcessorEnumerator* enumerator) {
  auto* own = dynamic_cast<StandInVideoProcessorEnumerator*>(enumerator);
  return own != nullptr && own->device() == static_cast<ID3D11Device*>(this);
}

HRESULT StandInDevice::CreateVideoProcessorEnumerator(const D3D11_VIDEO_PROCESSOR_CONTENT_DESC* pDesc,
                                                      ID3D11VideoProcessorEnumerator** ppEnum) {
  // Cleared first so every failure below, scripted or not, leaves the caller's pointer null.
  if (ppEnum != nullptr) *ppEnum = nullptr;
  // Empty when there is no description; otherwise it reads, for example, "input=1920x1080
  // output=1280x720 rate=60/1".
  const std::string detail = pDesc == nullptr
                                 ? std::string()
                                 : "input=" + SizeDetail(pDesc->InputWidth, pDesc->InputHeight) +
                                       " output=" + SizeDetail(pDesc->OutputWidth, pDesc->OutputHeight) +
                                       " rate=" + std::to_string(pDesc->InputFrameRate.Numerator) + "/" +
                                       std::to_string(pDesc->InputFrameRate.Denominator);
  // An answered script result is returned as it is, ahead of the removal and argument checks.
  if (const auto scripted =
          detail::ScriptedCreate("ID3D11VideoDevice::CreateVideoProcessorEnumerator", Target(), detail);
      scripted.answered()) {
    return scripted.hr;
  }
  // A removed device refuses the creation before its arguments are examined.
  if (FAILED(GetDeviceRemovedReason())) return DXGI_ERROR_DEVICE_REMOVED;
  if (pDesc == nullptr || ppEnum == nullptr || !IsValidContent(*pDesc)) return E_INVALIDARG;
  *ppEnum =
      quorv::com::Make<StandInVideoProcessorEnumerator>(Microsoft::WRL::ComPtr<ID3D11Device>(this), *pDesc)
          .Detach();
  // A null result from Make is reported as E_OUTOFMEMORY.
  return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT StandInDevice::CreateVideoProcessor(ID3D11VideoProcessorEnumerator* pEnum, UINT RateConversionIndex,
                                            ID3D11VideoProcessor** ppVideoProcessor) {
  if (ppVideoProcessor != nullptr) *ppVideoProcessor = nullptr;
  // When BeforeCreating answers, its result stands and nothing is created.
  if (const auto before = BeforeCreating("ID3D11VideoDevice::CreateVideoProcessor"); before.answered())
    return before.hr;
  // The stand-in's enumerator offers one rate conversion.
  if (!OwnEnumerator(pEnum) || RateConversionIndex != 0 || ppVideoProcessor == nullptr) return E_INVALIDARG;
  *ppVideoProcessor =
      quorv::com::Make<StandInVideoProcessor>(Microsoft::WRL::ComPtr<ID3D11Device>(this)).Detach();
  // The processor is given only the device; its stream and output settings start at the
  // VideoProcessorSettings defaults.
  return *ppVideoProcessor != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT StandInDevice::CreateVideoProcessorInputView(ID3D11Resource* pResource,
                                                     ID3D11VideoProcessorEnumerator* pEnum,
                                                     const D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC* pDesc,
                                                     ID3D11VideoProcessorInputView** ppVPIView) {
  if (ppVPIView != nullptr) *ppVPIView = nullptr;
  if (const auto before = BeforeCreating("ID3D11VideoDevice::CreateVideoProcessorInputView");
      before.answered())
    return before.hr;
  // A null from OwnTexture, a foreign enumerator, or a missing description or out pointer each
  // give E_INVALIDARG.
  StandInTexture* texture = OwnTexture(pResource);
  if (texture == nullptr || !OwnEnumerator(pEnum) || pDesc == nullptr || ppVPIView == nullptr)
    return E_INVALIDARG;
  const D3D11_TEXTURE2D_DESC& desc = texture->desc();
  // FourCC 0 takes the texture's own format; only the first mip level exists in the stand-in.
  if (pDesc->FourCC != 0 || pDesc->ViewDimension != D3D11_VPIV_DIMENSION_TEXTURE2D ||
      pDesc->Texture2D.MipSlice != 0 || pDesc->Texture2D.ArraySlice >= desc.ArraySize ||
      desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM || desc.Usage == D3D11_USAGE_STAGING) {
    // Input must be a non-staging B8G8R8A8 texture; an ArraySlice of 2 on a two-slice texture is
    // out of range.
    return E_INVALIDARG;
  }
  // For B8G8R8A8, plane 0 is the whole slice, Width * 4 bytes per row. PlaneLayoutOf always has a
  // plane 0, so dereferencing it is sound.
  const ViewedPlanes planes{.format = desc.Format,
                            .plane = 0,
                            .layout = *PlaneLayoutOf(desc, 0),
                            .first_slice = pDesc->Texture2D.ArraySlice,
                            .slice_count = 1};
  *ppVPIView = quorv::com::Make<StandInVideoProcessorInputView>(
                   Microsoft::WRL::ComPtr<ID3D11Texture2D>(texture), *pDesc, planes)
                   .Detach();
  return *ppVPIView != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT StandInDevice::CreateVideoProcessorOutputView(ID3D11Resource* pResource,
                                                      ID3D11VideoProcessorEnumerator* pEnum,
                                                      const D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC* pDesc,
                                                      ID3D11VideoProcessorOutputView** ppVPOView) {
  if (ppVPOView != nullptr) *ppVPOView = nullptr;
  if (const auto before = BeforeCreating("ID3D11VideoDevice::CreateVideoProcessorOutputView");
      before.answered())
    return before.hr;
  StandInTexture* texture = OwnTexture(pResource);
  if (texture == nullptr || !OwnEnumerator(pEnum) || pDesc == nullptr || ppVPOView == nullptr)
    return E_INVALIDARG;
  // Unlike the input view, no array slice is read from the description; the output view covers
  // slice 0.
  const D3D11_TEXTURE2D_DESC& desc = texture->desc();
  // The processor renders into its output, so the texture must be a render target.
  if (pDesc->ViewDimension != D3D11_VPOV_DIMENSION_TEXTURE2D || pDesc->Texture2D.MipSlice != 0 ||
      desc.Format != DXGI_FORMAT_NV12 || (desc.BindFlags & D3D11_BIND_RENDER_TARGET) == 0) {
    return E_INVALIDARG;
  }
  // Only the luma plane is described: for a 1280x720 NV12 texture that is 720 rows of 1280 bytes,
  // with the chroma rows following at offset 1280 * 720.
  const ViewedPlanes planes{.format = desc.Format, .plane = 0, .layout = *PlaneLayoutOf(desc, 0)};
  *ppVPOView = quorv::com::Make<StandInVideoProcessorOutputView>(
                   Microsoft::WRL::ComPtr<ID3D11Texture2D>(texture), *pDesc, planes)
                   .Detach();
  // A null result from Make is reported as E_OUTOFMEMORY, as with the input view.
  return *ppVPOView != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace winsim
