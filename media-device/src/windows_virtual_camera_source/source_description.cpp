#include "windows_virtual_camera_source/source_description.h"

#include <functional>
#include <vector>

#include "common/system_error.h"
#include "windows_virtual_camera_source/camera_media_type.h"

namespace quorv::vcam {

using Microsoft::WRL::ComPtr;

namespace {

std::expected<void, Error> set_stream_attributes(IMFAttributes* attributes) {
  // The frame server shows the stream as a colour capture pin that several applications may share.
  // Each only when the one before succeeded.
  const std::pair<std::function<HRESULT()>, const char*> steps[] = {
      {[&] { return attributes->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, PINNAME_VIDEO_CAPTURE); },
       "SetGUID"},
      {[&] { return attributes->SetUINT32(MF_DEVICESTREAM_STREAM_ID, 0); }, "SetUINT32"},
      {[&] {
         return attributes->SetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, MFFrameSourceTypes_Color);
       },
       "SetUINT32"},
      {[&] { return attributes->SetUINT32(MF_DEVICESTREAM_FRAMESERVER_SHARED, 1); }, "SetUINT32"},
  };
  for (const auto& [step, call] : steps) {
    if (auto set = check_hr(step(), call); !set) return set;
  }
  return {};
}

std::expected<ComPtr<IMFStreamDescriptor>, Error> describe_stream(std::span<const CameraFormat> formats,
                                                                  IMFAttributes* stream_attributes) {
  std::vector<ComPtr<IMFMediaType>> types;
  std::vector<IMFMediaType*> type_pointers;
  for (const CameraFormat& format : formats) {
    auto type = make_camera_media_type(format);
    if (!type) return std::unexpected(std::move(type.error()));
    type_pointers.push_back(type->Get());
    types.push_back(std::move(*type));
  }

  ComPtr<IMFStreamDescriptor> descriptor;
  if (auto created = check_hr(MFCreateStreamDescriptor(0, static_cast<DWORD>(type_pointers.size()),
                                                       type_pointers.data(), descriptor.GetAddressOf()),
                              "MFCreateStreamDescriptor");
      !created)
    return std::unexpected(std::move(created.error()));
  ComPtr<IMFMediaTypeHandler> handler;
  if (auto got = check_hr(descriptor->GetMediaTypeHandler(handler.GetAddressOf()), "GetMediaTypeHandler");
      !got)
    return std::unexpected(std::move(got.error()));
  if (auto set = check_hr(handler->SetCurrentMediaType(types.front().Get()), "SetCurrentMediaType"); !set)
    return std::unexpected(std::move(set.error()));

  ComPtr<IMFAttributes> descriptor_attributes;
  if (auto queried = check_hr(descriptor.As(&descriptor_attributes), "QueryInterface(IMFAttributes)");
      !queried)
    return std::unexpected(std::move(queried.error()));
  if (auto copied = check_hr(stream_attributes->CopyAllItems(descriptor_attributes.Get()), "CopyAllItems");
      !copied)
    return std::unexpected(std::move(copied.error()));
  return descriptor;
}

}  // namespace

std::expected<SourceDescription, Error> describe_source(std::span<const CameraFormat> formats) {
  if (formats.empty())
    return std::unexpected(Error("redirected camera static config offers no usable format"));

  SourceDescription description;
  if (auto created =
          check_hr(MFCreateAttributes(description.source_attributes.GetAddressOf(), 1), "MFCreateAttributes");
      !created)
    return std::unexpected(std::move(created.error()));
  if (auto created =
          check_hr(MFCreateAttributes(description.stream_attributes.GetAddressOf(), 4), "MFCreateAttributes");
      !created)
    return std::unexpected(std::move(created.error()));
  if (auto set = check_hr(description.source_attributes->SetUINT32(MF_MEDIASOURCE_EXPOSE_ALL_STREAMS, 1),
                          "SetUINT32");
      !set)
    return std::unexpected(std::move(set.error()));
  if (auto set = set_stream_attributes(description.stream_attributes.Get()); !set)
    return std::unexpected(std::move(set.error()));

  auto stream = describe_stream(formats, description.stream_attributes.Get());
  if (!stream) return std::unexpected(std::move(stream.error()));
  description.stream_descriptor = std::move(*stream);

  IMFStreamDescriptor* descriptors[] = {description.stream_descriptor.Get()};
  if (auto created = check_hr(
          MFCreatePresentationDescriptor(1, descriptors, description.presentation_descriptor.GetAddressOf()),
          "MFCreatePresentationDescriptor");
      !created)
    return std::unexpected(std::move(created.error()));
  if (auto selected = check_hr(description.presentation_descriptor->SelectStream(0), "SelectStream");
      !selected)
    return std::unexpected(std::move(selected.error()));
  return description;
}

}  // namespace quorv::vcam
