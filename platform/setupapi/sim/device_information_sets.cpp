// Device information sets: a snapshot of the interfaces of one class, taken when the set is made.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/setupapi.h"
#include "platform/sim/call_script.h"
#include "platform/sim/kmdf_control.h"

namespace {

struct DeviceInformationSet {
  GUID interface_class{};
  std::vector<std::u16string> paths;
};

struct Sets {
  std::mutex mutex;
  std::unordered_set<DeviceInformationSet*> live;
};

Sets& sets() {
  static auto* instance = new Sets;
  return *instance;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool scripted_failure(const char* call, const void* target) {
  const auto script = winsim::detail::OnCall(call, winsim::TargetOf(target));
  if (script.failed()) SetLastError(script.error);
  return script.failed();
}

// The set's snapshot, or null with ERROR_INVALID_HANDLE. Sets are used from one thread at a time, as
// setupapi requires.
DeviceInformationSet* set_of(HDEVINFO handle) {
  auto& all = sets();
  std::lock_guard lock(all.mutex);
  auto* set = static_cast<DeviceInformationSet*>(handle);
  if (!all.live.contains(set)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return set;
}

char16_t folded(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// "\\?\ROOT#..." is under the enumerator "ROOT".
bool under_enumerator(std::u16string_view path, std::u16string_view enumerator) {
  const std::u16string_view prefix = u"\\\\?\\";
  if (path.size() < prefix.size() + enumerator.size() + 1) return false;
  const auto instance = path.substr(prefix.size());
  return std::equal(enumerator.begin(), enumerator.end(), instance.begin(),
                    [](char16_t a, char16_t b) { return folded(a) == folded(b); }) &&
         instance[enumerator.size()] == u'#';
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND, DWORD Flags) {
  if (scripted_failure("SetupDiGetClassDevsW", ClassGuid)) return INVALID_HANDLE_VALUE;
  winsim::kmdf::StartWorldDrivers();
  if (ClassGuid == nullptr && (Flags & DIGCF_ALLCLASSES) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_unique<DeviceInformationSet>();
  if ((Flags & DIGCF_DEVICEINTERFACE) != 0 && ClassGuid != nullptr) {
    set->interface_class = *ClassGuid;
    for (auto& path : winsim::kmdf::DeviceInterfacePaths(*ClassGuid)) {
      if (Enumerator == nullptr || under_enumerator(path, Enumerator)) set->paths.push_back(std::move(path));
    }
  }
  auto& all = sets();
  std::lock_guard lock(all.mutex);
  all.live.insert(set.get());
  return set.release();
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA, const GUID* InterfaceClassGuid,
                                 DWORD MemberIndex, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
  if (scripted_failure("SetupDiEnumDeviceInterfaces", DeviceInfoSet)) return FALSE;
  const DeviceInformationSet* set = set_of(DeviceInfoSet);
  if (set == nullptr) return FALSE;
  if (InterfaceClassGuid == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (DeviceInterfaceData == nullptr || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return fail(ERROR_INVALID_USER_BUFFER);
  }
  if (*InterfaceClassGuid != set->interface_class || MemberIndex >= set->paths.size()) {
    return fail(ERROR_NO_MORE_ITEMS);
  }
  DeviceInterfaceData->InterfaceClassGuid = set->interface_class;
  DeviceInterfaceData->Flags = SPINT_ACTIVE;
  // Which member of the set the data names, counted from 1 so that a zeroed structure names none.
  DeviceInterfaceData->Reserved = MemberIndex + 1;
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData) {
  if (scripted_failure("SetupDiGetDeviceInterfaceDetailW", DeviceInfoSet)) return FALSE;
  const DeviceInformationSet* set = set_of(DeviceInfoSet);
  if (set == nullptr) return FALSE;
  if (DeviceInterfaceData == nullptr || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return fail(ERROR_INVALID_USER_BUFFER);
  }
  const ULONG_PTR member = DeviceInterfaceData->Reserved;
  if (member == 0 || member > set->paths.size()) return fail(ERROR_INVALID_PARAMETER);
  if (DeviceInfoData != nullptr && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    return fail(ERROR_INVALID_USER_BUFFER);
  }
  const std::u16string& path = set->paths[member - 1];
  constexpr DWORD kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
  const auto required = static_cast<DWORD>(kPathOffset + (path.size() + 1) * sizeof(WCHAR));
  if (RequiredSize != nullptr) *RequiredSize = required;
  if (DeviceInterfaceDetailData == nullptr) {
    return fail(DeviceInterfaceDetailDataSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
  }
  if (DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) ||
      DeviceInterfaceDetailDataSize < kPathOffset + sizeof(WCHAR)) {
    return fail(ERROR_INVALID_USER_BUFFER);
  }
  if (DeviceInterfaceDetailDataSize < required) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(DeviceInterfaceDetailData->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  if (DeviceInfoData != nullptr) {
    // The stand-in's devices belong to no setup class.
    DeviceInfoData->ClassGuid = GUID{};
    DeviceInfoData->DevInst = static_cast<DWORD>(member);
  }
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  if (scripted_failure("SetupDiDestroyDeviceInfoList", DeviceInfoSet)) return FALSE;
  auto& all = sets();
  std::unique_lock lock(all.mutex);
  auto* set = static_cast<DeviceInformationSet*>(DeviceInfoSet);
  if (all.live.erase(set) == 0) {
    lock.unlock();
    return fail(ERROR_INVALID_HANDLE);
  }
  lock.unlock();
  delete set;
  return TRUE;
}
