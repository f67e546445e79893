// What a bus driver sets on a child's initialisation structure: its IDs and texts.

#include <algorithm>

#include "device.h"
#include "irql.h"
#include "unicode_text.h"

using winsim::kmdf::detail::framework_violation;

namespace {

// These calls exist for a child's initialisation alone.
winsim::kmdf::detail::PdoIdentity& identity_of(PWDFDEVICE_INIT init, const char* call) {
  if (init == nullptr || init->parent_list == nullptr) {
    framework_violation(std::string(call) + " on an initialisation that is no child's");
  }
  return init->pdo;
}

// An ID Plug and Play accepts: not empty, and no more than its 200 characters.
NTSTATUS id_text(PCUNICODE_STRING id, std::u16string& text) {
  if (id == nullptr || id->Length == 0 || id->Length % sizeof(WCHAR) != 0 ||
      id->Length / sizeof(WCHAR) > 200) {
    return STATUS_INVALID_PARAMETER;
  }
  text = winsim::kmdf::detail::text_of(*id);
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS WdfPdoInitAssignDeviceID(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING DeviceID) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfPdoInitAssignDeviceID");
  auto& identity = identity_of(DeviceInit, "WdfPdoInitAssignDeviceID");
  return id_text(DeviceID, identity.device_id);
}

NTSTATUS WdfPdoInitAssignInstanceID(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING InstanceID) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfPdoInitAssignInstanceID");
  auto& identity = identity_of(DeviceInit, "WdfPdoInitAssignInstanceID");
  return id_text(InstanceID, identity.instance_id);
}

NTSTATUS WdfPdoInitAddHardwareID(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING HardwareID) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfPdoInitAddHardwareID");
  identity_of(DeviceInit, "WdfPdoInitAddHardwareID");
  std::u16string text;
  const NTSTATUS status = id_text(HardwareID, text);
  if (NT_SUCCESS(status)) DeviceInit->hardware_ids.push_back(std::move(text));
  return status;
}

NTSTATUS WdfPdoInitAddCompatibleID(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING CompatibleID) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfPdoInitAddCompatibleID");
  auto& identity = identity_of(DeviceInit, "WdfPdoInitAddCompatibleID");
  std::u16string text;
  const NTSTATUS status = id_text(CompatibleID, text);
  if (NT_SUCCESS(status)) identity.compatible_ids.push_back(std::move(text));
  return status;
}

NTSTATUS WdfPdoInitAddDeviceText(PWDFDEVICE_INIT DeviceInit, PCUNICODE_STRING DeviceDescription,
                                 PCUNICODE_STRING DeviceLocation, LCID LocaleId) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfPdoInitAddDeviceText");
  auto& identity = identity_of(DeviceInit, "WdfPdoInitAddDeviceText");
  if (DeviceDescription == nullptr || DeviceLocation == nullptr) return STATUS_INVALID_PARAMETER;
  winsim::kmdf::detail::PdoIdentity::Text text{LocaleId, winsim::kmdf::detail::text_of(*DeviceDescription),
                                               winsim::kmdf::detail::text_of(*DeviceLocation)};
  const auto same_locale =
      std::find_if(identity.texts.begin(), identity.texts.end(),
                   [LocaleId](const auto& existing) { return existing.locale == LocaleId; });
  if (same_locale != identity.texts.end()) {
    *same_locale = std::move(text);
  } else {
    identity.texts.push_back(std::move(text));
  }
  return STATUS_SUCCESS;
}

VOID WdfPdoInitSetDefaultLocale(PWDFDEVICE_INIT DeviceInit, LCID LocaleId) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfPdoInitSetDefaultLocale");
  identity_of(DeviceInit, "WdfPdoInitSetDefaultLocale").default_locale = LocaleId;
}

VOID WdfPdoInitAllowForwardingRequestToParent(PWDFDEVICE_INIT DeviceInit) {
  winsim::kmdf::detail::require_irql_at_most(PASSIVE_LEVEL, "WdfPdoInitAllowForwardingRequestToParent");
  identity_of(DeviceInit, "WdfPdoInitAllowForwardingRequestToParent").forwards_to_parent = true;
}
