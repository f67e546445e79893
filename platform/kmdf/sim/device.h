#pragma once

#include <map>
#include <string>
#include <vector>

#include "driver.h"

namespace winsim::kmdf::detail {
class Device;
class Queue;
}  // namespace winsim::kmdf::detail

// What EvtDriverDeviceAdd configures before the device exists; the framework owns it.
struct WDFDEVICE_INIT {
  winsim::kmdf::detail::Driver* driver = nullptr;
  std::vector<std::u16string> hardware_ids;
  DEVICE_TYPE device_type = FILE_DEVICE_UNKNOWN;
  WDF_DEVICE_IO_TYPE io_type = WdfDeviceIoBuffered;
  bool exclusive = false;
  std::u16string name;
  bool has_file_config = false;
  WDF_FILEOBJECT_CONFIG file_config{};
  bool has_file_attributes = false;
  WDF_OBJECT_ATTRIBUTES file_attributes{};
  winsim::kmdf::detail::Device* created = nullptr;
};

namespace winsim::kmdf::detail {

class Device final : public Object {
 public:
  explicit Device(const WDFDEVICE_INIT& init);

  Driver* driver() const { return driver_; }
  const WDFDEVICE_INIT& settings() const { return settings_; }

  // Under framework_mutex().
  Queue* default_queue = nullptr;
  std::map<WDF_REQUEST_TYPE, Queue*> dispatch;
  std::vector<Queue*> queues;
  int open_files = 0;

  // The queue a new request of this type goes to; null when the device has none. Under framework_mutex().
  Queue* queue_for(WDF_REQUEST_TYPE type) const;

  bool driver_may_delete() const override { return false; }

 protected:
  void on_delete() override;

 private:
  Driver* driver_;
  WDFDEVICE_INIT settings_;
};

}  // namespace winsim::kmdf::detail
