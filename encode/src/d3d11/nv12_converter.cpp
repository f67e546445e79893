#include "d3d11/nv12_converter.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "common/system_error.h"
#include "d3d11_hdr/hdr_pass.h"

namespace quorv::encode {
namespace {

using Microsoft::WRL::ComPtr;

D3D11_VIDEO_PROCESSOR_CONTENT_DESC content_of(const EncoderConfig& config) {
  const DXGI_RATIONAL rate{std::max<UINT>(config.frame_rate_num, 1),
                           std::max<UINT>(config.frame_rate_den, 1)};
  D3D11_VIDEO_PROCESSOR_CONTENT_DESC content{};
  content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
  content.InputFrameRate = rate;
  content.InputWidth = config.width;
  content.InputHeight = config.height;
  content.OutputFrameRate = rate;
  content.OutputWidth = config.width;
  content.OutputHeight = config.height;
  content.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
  return content;
}

}  // namespace

std::expected<std::unique_ptr<Nv12Converter>, Error> Nv12Converter::create(ID3D11Device* device,
                                                                           const EncoderConfig& config,
                                                                           UINT bind_flags) {
  std::unique_ptr<Nv12Converter> converter(new Nv12Converter());
  converter->device_ = device;
  if (auto got = check_created(device->QueryInterface(IID_PPV_ARGS(converter->video_device_.GetAddressOf())),
                               converter->video_device_, "get D3D11 video device");
      !got) {
    return std::unexpected(std::move(got).error());
  }
  auto context = immediate_context(device);
  if (!context) return std::unexpected(std::move(context).error());
  converter->context_ = *context;
  if (auto got = check_created(
          converter->context_->QueryInterface(IID_PPV_ARGS(converter->video_context_.GetAddressOf())),
          converter->video_context_, "get D3D11 video context");
      !got) {
    return std::unexpected(std::move(got).error());
  }
  ID3D11VideoDevice* video_device = converter->video_device_.Get();
  const D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = content_of(config);
  if (auto created = check_created(
          video_device->CreateVideoProcessorEnumerator(&content, converter->enumerator_.GetAddressOf()),
          converter->enumerator_, "create video processor enumerator");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  if (auto created = check_created(video_device->CreateVideoProcessor(converter->enumerator_.Get(), 0,
                                                                      converter->processor_.GetAddressOf()),
                                   converter->processor_, "create video processor");
      !created) {
    return std::unexpected(std::move(created).error());
  }

  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = config.width;
  desc.Height = config.height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_NV12;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = bind_flags;
  if (auto created = check_created(device->CreateTexture2D(&desc, nullptr, converter->output_.GetAddressOf()),
                                   converter->output_,
                                   "CreateTexture2D(DXGI_FORMAT(" + std::to_string(DXGI_FORMAT_NV12) + "))");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  auto resource = as_resource(converter->output_.Get(), "cast NV12 texture");
  if (!resource) return std::unexpected(std::move(resource).error());
  D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC output_desc{};
  output_desc.ViewDimension = D3D11_VPOV_DIMENSION_TEXTURE2D;
  output_desc.Texture2D.MipSlice = 0;
  if (auto created = check_created(
          video_device->CreateVideoProcessorOutputView(resource->Get(), converter->enumerator_.Get(),
                                                       &output_desc, converter->output_view_.GetAddressOf()),
          converter->output_view_, "create video processor output view");
      !created) {
    return std::unexpected(std::move(created).error());
  }

  // Captures are full-range sRGB-like RGB; the encoders signal BT.709 limited range, so the processor
  // must not be left to guess either side or to enhance the picture.
  ID3D11VideoContext1* video_context = converter->video_context_.Get();
  ID3D11VideoProcessor* processor = converter->processor_.Get();
  const RECT whole{0, 0, static_cast<LONG>(config.width), static_cast<LONG>(config.height)};
  video_context->VideoProcessorSetStreamSourceRect(processor, 0, TRUE, &whole);
  video_context->VideoProcessorSetStreamDestRect(processor, 0, TRUE, &whole);
  video_context->VideoProcessorSetStreamColorSpace1(processor, 0, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
  video_context->VideoProcessorSetOutputColorSpace1(processor, DXGI_COLOR_SPACE_YCBCR_STUDIO_G22_LEFT_P709);
  video_context->VideoProcessorSetStreamAutoProcessingMode(processor, 0, FALSE);
  return converter;
}

std::expected<ID3D11VideoProcessorInputView*, Error> Nv12Converter::input_view(ID3D11Texture2D* source) {
  // An empty slot holds no texture: without the view check a missing source would match it.
  for (const InputView& entry : input_views_) {
    if (entry.view && entry.source.Get() == source) return entry.view.Get();
  }
  auto resource = as_resource(source, "cast BGRA texture");
  if (!resource) return std::unexpected(std::move(resource).error());
  D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC desc{};
  desc.FourCC = 0;
  desc.ViewDimension = D3D11_VPIV_DIMENSION_TEXTURE2D;
  desc.Texture2D.MipSlice = 0;
  desc.Texture2D.ArraySlice = 0;
  ComPtr<ID3D11VideoProcessorInputView> view;
  if (auto created = check_created(video_device_->CreateVideoProcessorInputView(
                                       resource->Get(), enumerator_.Get(), &desc, view.GetAddressOf()),
                                   view, "create video processor input view");
      !created) {
    return std::unexpected(std::move(created).error());
  }
  InputView& slot = input_views_[next_slot_];
  slot.source = source;
  slot.view = std::move(view);
  next_slot_ = (next_slot_ + 1) % kInputViewSlots;
  return slot.view.Get();
}

std::expected<ID3D11Texture2D*, Error> Nv12Converter::convert(ID3D11Texture2D* source) {
  auto view = input_view(source);
  if (!view) return std::unexpected(std::move(view).error());
  D3D11_VIDEO_PROCESSOR_STREAM stream{};
  stream.Enable = TRUE;
  stream.OutputIndex = 0;
  stream.InputFrameOrField = 0;
  stream.PastFrames = 0;
  stream.FutureFrames = 0;
  stream.pInputSurface = *view;
  if (auto blitted =
          check_hr(video_context_->VideoProcessorBlt(processor_.Get(), output_view_.Get(), 0, 1, &stream),
                   "VideoProcessorBlt");
      !blitted) {
    return std::unexpected(std::move(blitted).error());
  }
  return output_.Get();
}

}  // namespace quorv::encode
