#pragma once

#include <cstdint>
#include <vector>

#include "platform/usb.h"

namespace winsim::kmdf::detail {

// A select-configuration URB for the first alternate setting of every interface of a configuration
// descriptor, laid out as USBD_CreateConfigurationRequestEx lays it out: one interface record after the
// other, each as long as its pipes need, pipes asking for the default maximum transfer size.
class ConfigurationRequest {
 public:
  // `descriptor` is the whole configuration descriptor and must outlive the request.
  explicit ConfigurationRequest(std::vector<UCHAR>& descriptor);

  URB& urb() { return *reinterpret_cast<PURB>(storage_.data()); }
  // The endpoint address and handle of every pipe the answer names.
  std::vector<std::pair<UCHAR, USBD_PIPE_HANDLE>> pipes();

 private:
  std::vector<std::uint64_t> storage_;  // 8-byte aligned, as the URB's pointers need
};

}  // namespace winsim::kmdf::detail
