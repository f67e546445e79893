#include "child_list.h"

#include <algorithm>
#include <cstring>

#include "device.h"
#include "pnp_manager.h"

namespace winsim::kmdf::detail {

ChildList::ChildList(Device* device, const WDF_CHILD_LIST_CONFIG& config)
    : Object(ObjectType::ChildList), device_(device), config_(config) {}

bool ChildList::equal(const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* stored,
                      const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* given,
                      PFN_WDF_CHILD_LIST_IDENTIFICATION_DESCRIPTION_COMPARE compare) {
  if (compare == nullptr) compare = config_.EvtChildListIdentificationDescriptionCompare;
  if (compare != nullptr) {
    return compare(handle<WDFCHILDLIST>(), const_cast<PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER>(stored),
                   const_cast<PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER>(given)) != FALSE;
  }
  return std::memcmp(stored, given, config_.IdentificationDescriptionSize) == 0;
}

ChildList::Child* ChildList::find_present(const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* identification) {
  for (auto& child : children_) {
    const auto* stored =
        reinterpret_cast<const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER*>(child->identification.get());
    if (child->present && equal(stored, identification, nullptr)) return child.get();
  }
  return nullptr;
}

ZeroedBlock ChildList::duplicate_address(const WDF_CHILD_ADDRESS_DESCRIPTION_HEADER* address,
                                         NTSTATUS& status) {
  status = STATUS_SUCCESS;
  if (address == nullptr || config_.AddressDescriptionSize == 0) return nullptr;
  if (address->AddressDescriptionSize != config_.AddressDescriptionSize) {
    status = STATUS_INVALID_PARAMETER;
    return nullptr;
  }
  auto copy = make_zeroed_block(config_.AddressDescriptionSize);
  auto* destination = reinterpret_cast<PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER>(copy.get());
  if (config_.EvtChildListAddressDescriptionDuplicate != nullptr) {
    destination->AddressDescriptionSize = config_.AddressDescriptionSize;
    status = config_.EvtChildListAddressDescriptionDuplicate(
        handle<WDFCHILDLIST>(), const_cast<PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER>(address), destination);
    if (!NT_SUCCESS(status)) return nullptr;
  } else {
    std::memcpy(copy.get(), address, config_.AddressDescriptionSize);
  }
  return copy;
}

NTSTATUS ChildList::add_or_update_present(const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* identification,
                                          const WDF_CHILD_ADDRESS_DESCRIPTION_HEADER* address) {
  if (identification == nullptr ||
      identification->IdentificationDescriptionSize != config_.IdentificationDescriptionSize) {
    return STATUS_INVALID_PARAMETER;
  }
  if (const NTSTATUS scripted = scripted_status("WdfChildListAddOrUpdateChildDescriptionAsPresent", this);
      !NT_SUCCESS(scripted)) {
    return scripted;
  }
  NTSTATUS status = STATUS_SUCCESS;
  ZeroedBlock address_copy = duplicate_address(address, status);
  if (!NT_SUCCESS(status)) return status;
  auto child = std::make_unique<Child>();
  child->identification = make_zeroed_block(config_.IdentificationDescriptionSize);
  auto* stored = reinterpret_cast<PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER>(child->identification.get());
  if (config_.EvtChildListIdentificationDescriptionDuplicate != nullptr) {
    stored->IdentificationDescriptionSize = config_.IdentificationDescriptionSize;
    status = config_.EvtChildListIdentificationDescriptionDuplicate(
        handle<WDFCHILDLIST>(), const_cast<PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER>(identification),
        stored);
    if (!NT_SUCCESS(status)) return status;
  } else {
    std::memcpy(stored, identification, config_.IdentificationDescriptionSize);
  }
  {
    std::lock_guard lock(mutex_);
    if (Child* existing = find_present(identification); existing != nullptr) {
      if (address_copy) std::swap(existing->address, address_copy);
      status = STATUS_OBJECT_NAME_EXISTS;
    } else {
      // A child reported missing whose device is not removed yet stays on its way out; this is a new one.
      child->address = std::move(address_copy);
      children_.push_back(std::move(child));
    }
  }
  if (status == STATUS_OBJECT_NAME_EXISTS) {
    release_descriptions(*child);
    Child replaced;
    replaced.address = std::move(address_copy);
    release_descriptions(replaced);
    return status;
  }
  relations_changed(this);
  return STATUS_SUCCESS;
}

NTSTATUS ChildList::update_missing(const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER* identification) {
  if (identification == nullptr ||
      identification->IdentificationDescriptionSize != config_.IdentificationDescriptionSize) {
    return STATUS_INVALID_PARAMETER;
  }
  {
    std::lock_guard lock(mutex_);
    Child* child = find_present(identification);
    if (child == nullptr) return STATUS_NO_SUCH_DEVICE;
    child->present = false;
  }
  relations_changed(this);
  return STATUS_SUCCESS;
}

void ChildList::release_descriptions(Child& child) {
  if (child.identification && config_.EvtChildListIdentificationDescriptionCleanup != nullptr) {
    config_.EvtChildListIdentificationDescriptionCleanup(
        handle<WDFCHILDLIST>(),
        reinterpret_cast<PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER>(child.identification.get()));
  }
  if (child.address && config_.EvtChildListAddressDescriptionCleanup != nullptr) {
    config_.EvtChildListAddressDescriptionCleanup(
        handle<WDFCHILDLIST>(), reinterpret_cast<PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER>(child.address.get()));
  }
  child.identification.reset();
  child.address.reset();
}

void ChildList::begin_iteration() {
  std::lock_guard lock(mutex_);
  ++iterations_;
}

void ChildList::end_iteration() {
  {
    std::lock_guard lock(mutex_);
    if (iterations_ == 0) framework_violation("WdfChildListEndIteration without an iteration");
    --iterations_;
  }
  iterations_ended_.notify_all();
}

void ChildList::copy_out(const Child& child, WDF_CHILD_RETRIEVE_INFO& info) {
  if (info.IdentificationDescription != nullptr) {
    auto* source = reinterpret_cast<PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER>(child.identification.get());
    if (config_.EvtChildListIdentificationDescriptionCopy != nullptr) {
      config_.EvtChildListIdentificationDescriptionCopy(handle<WDFCHILDLIST>(), source,
                                                        info.IdentificationDescription);
    } else {
      std::memcpy(info.IdentificationDescription, source, config_.IdentificationDescriptionSize);
    }
  }
  if (info.AddressDescription != nullptr && child.address) {
    auto* source = reinterpret_cast<PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER>(child.address.get());
    if (config_.EvtChildListAddressDescriptionCopy != nullptr) {
      config_.EvtChildListAddressDescriptionCopy(handle<WDFCHILDLIST>(), source, info.AddressDescription);
    } else {
      std::memcpy(info.AddressDescription, source, config_.AddressDescriptionSize);
    }
  }
}

NTSTATUS ChildList::retrieve_next(WDF_CHILD_LIST_ITERATOR& iterator, WDFDEVICE* device,
                                  WDF_CHILD_RETRIEVE_INFO* info) {
  if ((iterator.Flags & WdfRetrieveAllChildren) == 0) return STATUS_INVALID_PARAMETER;
  if (info != nullptr && info->Size != sizeof(WDF_CHILD_RETRIEVE_INFO)) return STATUS_INFO_LENGTH_MISMATCH;
  std::lock_guard lock(mutex_);
  if (iterations_ == 0) framework_violation("WdfChildListRetrieveNextDevice outside an iteration");
  // The position is the index of the next child: children are only appended while iterations are open.
  auto position = reinterpret_cast<std::uintptr_t>(iterator.Reserved[0]);
  for (; position < children_.size(); ++position) {
    const Child& child = *children_[position];
    const ULONG kind = !child.present         ? WdfRetrieveMissingChildren
                       : child.pdo != nullptr ? WdfRetrievePresentChildren
                                              : WdfRetrievePendingChildren;
    if ((iterator.Flags & kind) == 0) continue;
    iterator.Reserved[0] = reinterpret_cast<PVOID>(position + 1);
    if (device != nullptr) *device = child.pdo != nullptr ? child.pdo->handle<WDFDEVICE>() : nullptr;
    if (info != nullptr) {
      copy_out(child, *info);
      info->Status = kind == WdfRetrievePresentChildren   ? WdfChildListRetrieveDeviceSuccess
                     : kind == WdfRetrievePendingChildren ? WdfChildListRetrieveDeviceNotYetCreated
                                                          : WdfChildListRetrieveDeviceNoSuchDevice;
    }
    return STATUS_SUCCESS;
  }
  iterator.Reserved[0] = reinterpret_cast<PVOID>(position);
  if (device != nullptr) *device = nullptr;
  return STATUS_NO_MORE_ENTRIES;
}

WDFDEVICE ChildList::retrieve_pdo(WDF_CHILD_RETRIEVE_INFO& info) {
  std::lock_guard lock(mutex_);
  info.Status = WdfChildListRetrieveDeviceNoSuchDevice;
  for (auto& child : children_) {
    const auto* stored =
        reinterpret_cast<const WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER*>(child->identification.get());
    if (!child->present ||
        !equal(stored, info.IdentificationDescription, info.EvtChildListIdentificationDescriptionCompare)) {
      continue;
    }
    if (child->pdo == nullptr) {
      info.Status = WdfChildListRetrieveDeviceNotYetCreated;
      return nullptr;
    }
    // The caller's identification stays its own; only the address is handed back.
    WDF_CHILD_RETRIEVE_INFO address_only = info;
    address_only.IdentificationDescription = nullptr;
    copy_out(*child, address_only);
    info.Status = WdfChildListRetrieveDeviceSuccess;
    return child->pdo->handle<WDFDEVICE>();
  }
  return nullptr;
}

std::vector<Device*> ChildList::child_devices() {
  std::lock_guard lock(mutex_);
  std::vector<Device*> devices;
  for (const auto& child : children_) {
    if (child->pdo != nullptr) devices.push_back(child->pdo);
  }
  return devices;
}

void ChildList::create_device(Child* child) {
  auto init = std::make_unique<WDFDEVICE_INIT>();
  init->driver = device_->driver();
  init->parent_list = this;
  init->device_type = FILE_DEVICE_UNKNOWN;
  NTSTATUS status = STATUS_INVALID_DEVICE_REQUEST;
  if (config_.EvtChildListCreateDevice != nullptr) {
    status = config_.EvtChildListCreateDevice(
        handle<WDFCHILDLIST>(),
        reinterpret_cast<PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER>(child->identification.get()),
        init.get());
  }
  if (NT_SUCCESS(status) && init->created == nullptr) status = STATUS_INVALID_DEVICE_STATE;
  if (!NT_SUCCESS(status)) {
    if (init->created != nullptr) init->created->delete_tree();
    // A child whose device could not be made is dropped from the list, as if reported missing.
    std::lock_guard lock(mutex_);
    child->present = false;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    child->pdo = init->created;
  }
  child_started(init->created);
}

void ChildList::process_relations() {
  std::lock_guard processing(processing_);
  for (;;) {
    std::unique_lock lock(mutex_);
    auto next = std::find_if(children_.begin(), children_.end(),
                             [](const auto& child) { return !child->present || child->pdo == nullptr; });
    if (next == children_.end()) return;
    Child* child = next->get();
    if (child->present) {
      if (deleting()) {
        child->present = false;
        continue;
      }
      lock.unlock();
      create_device(child);
      continue;
    }
    // Handles retrieved in an open iteration stay valid until it ends.
    iterations_ended_.wait(lock, [this] { return iterations_ == 0; });
    next =
        std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
    std::unique_ptr<Child> removed = std::move(*next);
    children_.erase(next);
    lock.unlock();
    if (removed->pdo != nullptr) {
      child_removing(removed->pdo);
      removed->pdo->delete_tree();
    }
    release_descriptions(*removed);
  }
}

void ChildList::remove_all() {
  {
    std::lock_guard lock(mutex_);
    for (auto& child : children_) child->present = false;
  }
  process_relations();
}

void ChildList::on_delete() {
  remove_all();
  std::lock_guard lock(framework_mutex());
  if (device_->default_child_list == this) device_->default_child_list = nullptr;
}

NTSTATUS create_default_child_list(Device* device) {
  const auto& settings = device->settings();
  NTSTATUS status = STATUS_SUCCESS;
  auto* list =
      create_object<ChildList>(settings.has_child_list_attributes ? &settings.child_list_attributes : nullptr,
                               device, status, device, settings.child_list_config);
  if (list == nullptr) return status;
  std::lock_guard lock(framework_mutex());
  device->default_child_list = list;
  return STATUS_SUCCESS;
}

}  // namespace winsim::kmdf::detail
