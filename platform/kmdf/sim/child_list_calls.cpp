// A bus driver's calls on its child list: configuring it, reporting children and finding their devices.

#include "child_list.h"
#include "device.h"
#include "irql.h"

using winsim::kmdf::detail::as;
using winsim::kmdf::detail::ChildList;
using winsim::kmdf::detail::framework_mutex;
using winsim::kmdf::detail::framework_violation;
using winsim::kmdf::detail::ObjectType;

namespace {

ChildList* list_of(WDFCHILDLIST handle, const char* call) {
  return as<ChildList>(handle, ObjectType::ChildList, call);
}

void check_iterator(PWDF_CHILD_LIST_ITERATOR iterator, const char* call) {
  if (iterator == nullptr || iterator->Size != sizeof(WDF_CHILD_LIST_ITERATOR)) {
    framework_violation(std::string(call) + " without an initialised iterator");
  }
}

}  // namespace

VOID WdfFdoInitSetDefaultChildListConfig(PWDFDEVICE_INIT DeviceInit, PWDF_CHILD_LIST_CONFIG Config,
                                         PWDF_OBJECT_ATTRIBUTES DefaultChildListAttributes) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfFdoInitSetDefaultChildListConfig");
  if (DeviceInit->parent_list != nullptr) {
    framework_violation("WdfFdoInitSetDefaultChildListConfig on a child's initialisation");
  }
  if (Config == nullptr || Config->Size != sizeof(WDF_CHILD_LIST_CONFIG) ||
      Config->IdentificationDescriptionSize < sizeof(WDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER) ||
      Config->EvtChildListCreateDevice == nullptr) {
    framework_violation("WdfFdoInitSetDefaultChildListConfig without a valid configuration");
  }
  DeviceInit->has_child_list_config = true;
  DeviceInit->child_list_config = *Config;
  DeviceInit->has_child_list_attributes = DefaultChildListAttributes != nullptr;
  if (DefaultChildListAttributes != nullptr) DeviceInit->child_list_attributes = *DefaultChildListAttributes;
}

WDFCHILDLIST WdfFdoGetDefaultChildList(WDFDEVICE Fdo) {
  auto* device = as<winsim::kmdf::detail::Device>(Fdo, ObjectType::Device, "WdfFdoGetDefaultChildList");
  std::lock_guard lock(framework_mutex());
  return device->default_child_list != nullptr ? device->default_child_list->handle<WDFCHILDLIST>() : nullptr;
}

WDFDEVICE WdfChildListGetDevice(WDFCHILDLIST ChildList) {
  return list_of(ChildList, "WdfChildListGetDevice")->device()->handle<WDFDEVICE>();
}

NTSTATUS WdfChildListAddOrUpdateChildDescriptionAsPresent(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription,
    PWDF_CHILD_ADDRESS_DESCRIPTION_HEADER AddressDescription) {
  return list_of(ChildList, "WdfChildListAddOrUpdateChildDescriptionAsPresent")
      ->add_or_update_present(IdentificationDescription, AddressDescription);
}

NTSTATUS WdfChildListUpdateChildDescriptionAsMissing(
    WDFCHILDLIST ChildList, PWDF_CHILD_IDENTIFICATION_DESCRIPTION_HEADER IdentificationDescription) {
  return list_of(ChildList, "WdfChildListUpdateChildDescriptionAsMissing")
      ->update_missing(IdentificationDescription);
}

VOID WdfChildListBeginIteration(WDFCHILDLIST ChildList, PWDF_CHILD_LIST_ITERATOR Iterator) {
  auto* list = list_of(ChildList, "WdfChildListBeginIteration");
  check_iterator(Iterator, "WdfChildListBeginIteration");
  Iterator->Reserved[0] = nullptr;
  list->begin_iteration();
}

NTSTATUS WdfChildListRetrieveNextDevice(WDFCHILDLIST ChildList, PWDF_CHILD_LIST_ITERATOR Iterator,
                                        WDFDEVICE* Device, PWDF_CHILD_RETRIEVE_INFO Info) {
  auto* list = list_of(ChildList, "WdfChildListRetrieveNextDevice");
  check_iterator(Iterator, "WdfChildListRetrieveNextDevice");
  return list->retrieve_next(*Iterator, Device, Info);
}

VOID WdfChildListEndIteration(WDFCHILDLIST ChildList, PWDF_CHILD_LIST_ITERATOR Iterator) {
  auto* list = list_of(ChildList, "WdfChildListEndIteration");
  check_iterator(Iterator, "WdfChildListEndIteration");
  list->end_iteration();
}

WDFDEVICE WdfChildListRetrievePdo(WDFCHILDLIST ChildList, PWDF_CHILD_RETRIEVE_INFO RetrieveInfo) {
  auto* list = list_of(ChildList, "WdfChildListRetrievePdo");
  if (RetrieveInfo == nullptr || RetrieveInfo->Size != sizeof(WDF_CHILD_RETRIEVE_INFO) ||
      RetrieveInfo->IdentificationDescription == nullptr) {
    framework_violation("WdfChildListRetrievePdo without initialised retrieve information");
  }
  return list->retrieve_pdo(*RetrieveInfo);
}
