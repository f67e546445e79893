#pragma once

// A bus device's list of children: the descriptions its driver reported, and the devices Plug and Play
// made for them. The driver's calls only change the descriptions and tell Plug and Play; the devices
// are created and removed by process_relations, on Plug and Play's thread.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "object.h"

namespace winsim::kmdf::detail {

class Device;

class ChildList final : public Object {
 public:
  ChildList(Device* device, const WDF_CHILD_LIST_CONFIG& config);

  Device* device() const { return device_; }
  bool driver_may_delete() const override { return false; }

  NTSTATUS add_or_update_present(const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* identification,
                                 const WDF_CHILD_ADDRESS_DESCRIPTION_HEADER* address);
  NTSTATUS update_missing(const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* identification);

  void begin_iteration();
  void end_iteration();
  NTSTATUS retrieve_next(WDF_CHILD_LIST_ITERATOR& iterator, WDFDEVICE* device, WDF_CHILD_RETRIEVE_INFO* info);
  WDFDEVICE retrieve_pdo(WDF_CHILD_RETRIEVE_INFO& info);

  // The devices of the children that have one, oldest first.
  std::vector<Device*> child_devices();

  // Plug and Play's side: creates the devices of children reported present and removes those of
  // children reported missing, until the list and its devices agree.
  void process_relations();
  // The bus goes away: every child's device is removed now.
  void remove_all();

 protected:
  void on_delete() override;

 private:
  struct Child {
    ZeroedBlock identification;
    ZeroedBlock address;
    bool present = true;
    Device* pdo = nullptr;
  };

  // Under mutex_.
  bool equal(const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* stored,
             const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* given,
             PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE compare);
  Child* find_present(const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* identification);
  void copy_out(const Child& child, WDF_CHILD_RETRIEVE_INFO& info);
  ZeroedBlock duplicate_address(const WDF_CHILD_ADDRESS_DESCRIPTION_HEADER* address, NTSTATUS& status);

  void create_device(Child* child);
  void release_descriptions(Child& child);

  Device* device_;
  WDF_CHILD_LIST_CONFIG config_;
  std::mutex processing_;  // one pass of Plug and Play at a time
  std::mutex mutex_;       // guards children_ and iterations_
  std::condition_variable iterations_ended_;
  std::vector<std::unique_ptr<Child>> children_;
  int iterations_ = 0;
};

// Makes the device's default child list from its initialisation's configuration.
NTSTATUS create_default_child_list(Device* device);

}  // namespace winsim::kmdf::detail
