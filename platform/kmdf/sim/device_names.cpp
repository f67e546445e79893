#include "device_names.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "device.h"

namespace winsim::kmdf::detail {
namespace {

struct InterfaceEntry {
  GUID interface_class;
  std::u16string path;
  Device* device;
};

struct Names {
  std::mutex mutex;
  std::map<std::u16string, Device*> paths;  // by folded path
  std::vector<InterfaceEntry> interfaces;   // in registration order
};

Names& names() {
  static auto* instance = new Names;
  return *instance;
}

std::u16string folded(std::u16string_view path) {
  std::u16string result(path);
  for (auto& unit : result) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return result;
}

}  // namespace

NTSTATUS add_device_path(const std::u16string& path, Device* device) {
  auto& all = names();
  std::lock_guard lock(all.mutex);
  if (!all.paths.emplace(folded(path), device).second) return STATUS_OBJECT_NAME_COLLISION;
  return STATUS_SUCCESS;
}

NTSTATUS add_device_interface(const GUID& interface_class, const std::u16string& path, Device* device) {
  if (const NTSTATUS status = add_device_path(path, device); !NT_SUCCESS(status)) return status;
  auto& all = names();
  std::lock_guard lock(all.mutex);
  all.interfaces.push_back({interface_class, path, device});
  return STATUS_SUCCESS;
}

void add_system_interface(const GUID& interface_class, const std::u16string& path) {
  auto& all = names();
  std::lock_guard lock(all.mutex);
  all.interfaces.push_back({interface_class, path, nullptr});
}

void remove_system_interface(const std::u16string& path) {
  auto& all = names();
  std::lock_guard lock(all.mutex);
  std::erase_if(all.interfaces,
                [&](const auto& entry) { return entry.device == nullptr && entry.path == path; });
}

void remove_device_names(const Device* device) {
  auto& all = names();
  std::lock_guard lock(all.mutex);
  std::erase_if(all.paths, [device](const auto& entry) { return entry.second == device; });
  std::erase_if(all.interfaces, [device](const auto& entry) { return entry.device == device; });
}

Device* find_device(std::u16string_view path) {
  auto& all = names();
  std::lock_guard lock(all.mutex);
  const auto found = all.paths.find(folded(path));
  if (found == all.paths.end()) return nullptr;
  found->second->reference();
  return found->second;
}

std::vector<std::u16string> interface_paths(const GUID& interface_class) {
  auto& all = names();
  std::lock_guard lock(all.mutex);
  std::vector<std::u16string> paths;
  for (const auto& entry : all.interfaces) {
    if (entry.interface_class == interface_class) paths.push_back(entry.path);
  }
  return paths;
}

}  // namespace winsim::kmdf::detail
