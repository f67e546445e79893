#pragma once

#include <map>
#include <string>
#include <vector>

#include "device_security.h"
#include "driver.h"

namespace winsim::kmdf::detail {
class ChildList;
class Device;
class Queue;

// What a bus driver tells Plug and Play about a child before its device exists.
struct PdoIdentity {
  struct Text {
    LCID locale = 0;
    std::u16string description;
    std::u16string location;
  };
  std::u16string device_id;
  std::u16string instance_id;
  std::vector<std::u16string> compatible_ids;
  std::vector<Text> texts;
  LCID default_locale = 0;
  bool forwards_to_parent = false;
};

// A driver-defined interface the device offers, with the framework's copy of its table.
struct OfferedInterface {
  GUID type{};
  std::vector<std::byte> table;
  WDF_QUERY_INTERFACE_CONFIG config{};
};
}  // namespace winsim::kmdf::detail

// What EvtDriverDeviceAdd configures before the device exists; the framework owns it.
struct WDFDEVICE_INIT {
  winsim::kmdf::detail::Driver* driver = nullptr;
  std::vector<std::u16string> hardware_ids;
  // Set for a child's device: the list that reported it, and its identity.
  winsim::kmdf::detail::ChildList* parent_list = nullptr;
  winsim::kmdf::detail::PdoIdentity pdo;
  bool has_child_list_config = false;
  WDF_CHILD_LIST_CONFIG child_list_config{};
  bool has_child_list_attributes = false;
  WDF_OBJECT_ATTRIBUTES child_list_attributes{};
  DEVICE_TYPE device_type = FILE_DEVICE_UNKNOWN;
  WDF_DEVICE_IO_TYPE io_type = WdfDeviceIoBuffered;
  bool exclusive = false;
  std::u16string name;
  // WdfDeviceInitAssignSDDLString: the DACL opening the device is checked against.
  bool has_security = false;
  std::vector<winsim::kmdf::detail::AccessEntry> dacl;
  bool has_file_config = false;
  WDF_FILEOBJECT_CONFIG file_config{};
  bool has_file_attributes = false;
  WDF_OBJECT_ATTRIBUTES file_attributes{};
  winsim::kmdf::detail::Device* created = nullptr;
  // WdfFdoInitSetFilter (UMDF): requests the driver has no queue for pass on to the driver below.
  bool filter = false;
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
  ChildList* default_child_list = nullptr;
  WDF_DEVICE_PNP_CAPABILITIES pnp_capabilities{};
  WDF_DEVICE_POWER_CAPABILITIES power_capabilities{};
  bool has_bus_information = false;
  PNP_BUS_INFORMATION bus_information{};
  std::vector<OfferedInterface> offered_interfaces;

  bool is_pdo() const { return settings_.parent_list != nullptr; }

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
