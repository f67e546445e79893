#include "usb_configuration_request.h"

namespace winsim::kmdf::detail {
namespace {

// The interfaces' descriptors of alternate setting 0, in the order the configuration lists them.
std::vector<const USB_INTERFACE_DESCRIPTOR*> first_settings(const std::vector<UCHAR>& descriptor) {
  std::vector<const USB_INTERFACE_DESCRIPTOR*> found;
  for (size_t at = 0; at + sizeof(USB_COMMON_DESCRIPTOR) <= descriptor.size();) {
    const auto* common = reinterpret_cast<const USB_COMMON_DESCRIPTOR*>(descriptor.data() + at);
    if (common->bLength == 0) break;
    if (common->bDescriptorType == USB_INTERFACE_DESCRIPTOR_TYPE &&
        at + sizeof(USB_INTERFACE_DESCRIPTOR) <= descriptor.size()) {
      const auto* setting = reinterpret_cast<const USB_INTERFACE_DESCRIPTOR*>(common);
      if (setting->bAlternateSetting == 0) found.push_back(setting);
    }
    at += common->bLength;
  }
  return found;
}

}  // namespace

ConfigurationRequest::ConfigurationRequest(std::vector<UCHAR>& descriptor) {
  const auto interfaces = first_settings(descriptor);
  size_t size = sizeof(_URB_SELECT_CONFIGURATION) - sizeof(USBD_INTERFACE_INFORMATION);
  for (const auto* setting : interfaces) size += GET_USBD_INTERFACE_SIZE(setting->bNumEndpoints);
  storage_.assign((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
  auto& select = urb().UrbSelectConfiguration;
  select.Hdr.Length = static_cast<USHORT>(size);
  select.Hdr.Function = URB_FUNCTION_SELECT_CONFIGURATION;
  select.ConfigurationDescriptor = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(descriptor.data());
  auto* record = reinterpret_cast<UCHAR*>(&select.Interface);
  for (const auto* setting : interfaces) {
    auto* information = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(record);
    information->Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(setting->bNumEndpoints));
    information->InterfaceNumber = setting->bInterfaceNumber;
    information->AlternateSetting = setting->bAlternateSetting;
    information->NumberOfPipes = setting->bNumEndpoints;
    for (ULONG pipe = 0; pipe < information->NumberOfPipes; ++pipe) {
      information->Pipes[pipe].MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE;
    }
    record += information->Length;
  }
}

std::vector<std::pair<UCHAR, USBD_PIPE_HANDLE>> ConfigurationRequest::pipes() {
  std::vector<std::pair<UCHAR, USBD_PIPE_HANDLE>> found;
  auto& select = urb().UrbSelectConfiguration;
  const auto* end = reinterpret_cast<const UCHAR*>(&select) + select.Hdr.Length;
  auto* record = reinterpret_cast<UCHAR*>(&select.Interface);
  while (record + offsetof(USBD_INTERFACE_INFORMATION, Pipes) <= end) {
    auto* information = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(record);
    if (information->Length == 0) break;
    for (ULONG pipe = 0; pipe < information->NumberOfPipes; ++pipe) {
      const auto* entry = &information->Pipes[pipe];
      if (reinterpret_cast<const UCHAR*>(entry + 1) > end) break;
      found.emplace_back(entry->EndpointAddress, entry->PipeHandle);
    }
    record += information->Length;
  }
  return found;
}

}  // namespace winsim::kmdf::detail
