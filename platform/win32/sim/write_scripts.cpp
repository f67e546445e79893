#include "write_scripts.h"

#include <deque>
#include <map>
#include <mutex>

#include "platform/sim/win32_control.h"
#include "posix_errors.h"

namespace winsim {
namespace {

std::mutex scripts_mutex;
std::map<int, std::deque<detail::WriteScript>>& scripts() {
  static std::map<int, std::deque<detail::WriteScript>> pending;
  return pending;
}

void add(HANDLE file, detail::WriteScript script) {
  std::lock_guard lock(scripts_mutex);
  scripts()[detail::fd_of(file)].push_back(script);
}

}  // namespace

void LimitNextWriteFile(HANDLE file, DWORD max_bytes) {
  add(file, {max_bytes, std::nullopt});
}

void FailNextWriteFile(HANDLE file, DWORD error) {
  add(file, {std::nullopt, error});
}

void ClearWriteFileScripts() {
  std::lock_guard lock(scripts_mutex);
  scripts().clear();
}

namespace detail {

std::optional<WriteScript> take_write_script(int fd) {
  std::lock_guard lock(scripts_mutex);
  auto found = scripts().find(fd);
  if (found == scripts().end()) return std::nullopt;
  WriteScript script = found->second.front();
  found->second.pop_front();
  if (found->second.empty()) scripts().erase(found);
  return script;
}

}  // namespace detail
}  // namespace winsim
