#include "handle_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>

#include "last_error.h"

namespace winsim::detail {
namespace {

// Never destroyed: objects with static lifetime (a log sink, say) close their handles during exit, after
// function-local statics like this one would already be gone.
std::mutex& table_mutex_instance() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<int, std::shared_ptr<KernelObject>>& entries() {
  static auto* handles = new std::map<int, std::shared_ptr<KernelObject>>;
  return *handles;
}
// The simulated process of each handle that another than this process owns; under the table's lock.
std::map<int, std::uint32_t>& owners() {
  static auto* handle_owners = new std::map<int, std::uint32_t>;
  return *handle_owners;
}

// A write to a pipe without a reader must come back as an error value, as on Windows, instead of a
// signal that ends the process.
void ignore_broken_pipe_signal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

class DescriptorObject final : public KernelObject {
 public:
  explicit DescriptorObject(HandleKind kind) : kind_(kind) {}
  HandleKind kind() const override { return kind_; }
  BOOL read(int fd, void* buffer, DWORD size, DWORD& got) override {
    return read_descriptor(fd, buffer, size, got, kind_ == HandleKind::Pipe);
  }
  BOOL write(int fd, const void* buffer, DWORD size, DWORD& put) override {
    return write_descriptor(fd, buffer, size, put);
  }
  // A handle opened for synchronous I/O has no I/O pending between calls, so it is always signalled.
  WaitSource wait_source(int) const override { return WaitSource{.always_signalled = true}; }

 private:
  HandleKind kind_;
};

// The kind of a descriptor this process was handed by its parent: a pipe, or else a file.
std::shared_ptr<KernelObject> adopt(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return nullptr;
  if (S_ISFIFO(info.st_mode)) return make_pipe_object();
  if (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) return make_file_object();
  return nullptr;
}

}  // namespace

std::string_view to_string(HandleKind kind) {
  switch (kind) {
    case HandleKind::Pipe:
      return "pipe";
    case HandleKind::NamedPipe:
      return "named pipe";
    case HandleKind::File:
      return "file";
    case HandleKind::Process:
      return "process";
    case HandleKind::Thread:
      return "thread";
    case HandleKind::WaitableTimer:
      return "waitable timer";
    case HandleKind::Token:
      return "token";
    case HandleKind::Event:
      return "event";
    case HandleKind::FileMapping:
      return "file mapping";
    case HandleKind::DeviceFile:
      return "device file";
  }
  return "unknown";
}

BOOL KernelObject::read(int, void*, DWORD, DWORD&) {
  return fail_with(ERROR_INVALID_HANDLE);
}

BOOL KernelObject::write(int, const void*, DWORD, DWORD&) {
  return fail_with(ERROR_INVALID_HANDLE);
}

BOOL KernelObject::control(int, DWORD, const void*, DWORD, void*, DWORD, DWORD&) {
  return fail_with(ERROR_INVALID_FUNCTION);
}

BOOL KernelObject::cancel_io(int) {
  // Only devices and named pipes have I/O that another thread can find pending.
  return fail_with(ERROR_NOT_FOUND);
}

int KernelObject::duplicate_descriptor(int fd) const {
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void KernelObject::close_descriptor(int fd) {
  // Linux closes the descriptor even when close reports EINTR; retrying could close a reused number.
  close(fd);
}

HandleTable& HandleTable::instance() {
  static HandleTable table;
  return table;
}

HANDLE HandleTable::add(int fd, std::shared_ptr<KernelObject> object) {
  std::lock_guard lock(table_mutex_instance());
  entries()[fd] = std::move(object);
  if (const std::uint32_t process = acting_process(); process != kThisProcess) {
    owners()[fd] = process;
  } else {
    owners().erase(fd);
  }
  return handle_of(fd);
}

std::uint32_t& HandleTable::acting_process() {
  thread_local std::uint32_t process = kThisProcess;
  return process;
}

std::uint32_t HandleTable::owner(HANDLE handle) {
  std::lock_guard lock(table_mutex_instance());
  const auto found = owners().find(fd_of(handle));
  return found != owners().end() ? found->second : kThisProcess;
}

std::vector<HANDLE> HandleTable::owned_by(std::uint32_t process) {
  std::lock_guard lock(table_mutex_instance());
  std::vector<HANDLE> owned;
  for (const auto& [fd, owner] : owners()) {
    if (owner == process) owned.push_back(handle_of(fd));
  }
  return owned;
}

namespace {

// The entry for a handle, entering an inherited descriptor on first use; the table lock is held.
std::shared_ptr<KernelObject> find_locked(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  if (reinterpret_cast<std::uintptr_t>(handle) > 0x7FFFFFFF) return nullptr;
  const int fd = fd_of(handle);
  auto found = entries().find(fd);
  if (found != entries().end()) return found->second;
  auto adopted = adopt(fd);
  if (adopted) entries()[fd] = adopted;
  return adopted;
}

}  // namespace

std::shared_ptr<KernelObject> HandleTable::find(HANDLE handle) {
  std::lock_guard lock(table_mutex_instance());
  return find_locked(handle);
}

// Lookup, removal and the descriptor's close under one lock: two threads closing the same handle cannot
// both close its descriptor, and no lookup can enter the descriptor again between removal and close.
bool HandleTable::close(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    std::lock_guard lock(table_mutex_instance());
    object = find_locked(handle);
    if (!object) return false;
    entries().erase(fd_of(handle));
    owners().erase(fd_of(handle));
    object->close_descriptor(fd_of(handle));
  }
  object->after_close();
  return true;
}

std::size_t HandleTable::size() {
  std::lock_guard lock(table_mutex_instance());
  return entries().size();
}

std::shared_ptr<KernelObject> object_or_fail(HANDLE handle) {
  auto object = HandleTable::instance().find(handle);
  if (!object) fail_with(ERROR_INVALID_HANDLE);
  return object;
}

BOOL read_descriptor(int fd, void* buffer, DWORD size, DWORD& got, bool is_pipe) {
  ssize_t count;
  do {
    count = ::read(fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return fail_with_errno(errno);
  // A Windows anonymous pipe whose writers are all gone fails the read with ERROR_BROKEN_PIPE; end of a
  // regular file is a successful read of 0 bytes.
  if (count == 0 && size > 0 && is_pipe) return fail_with(ERROR_BROKEN_PIPE);
  got = static_cast<DWORD>(count);
  return TRUE;
}

BOOL write_descriptor(int fd, const void* buffer, DWORD size, DWORD& put) {
  ignore_broken_pipe_signal();
  ssize_t count;
  do {
    count = ::write(fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return fail_with_errno(errno);
  put = static_cast<DWORD>(count);
  return TRUE;
}

std::shared_ptr<KernelObject> make_pipe_object() {
  return std::make_shared<DescriptorObject>(HandleKind::Pipe);
}

std::shared_ptr<KernelObject> make_file_object() {
  return std::make_shared<DescriptorObject>(HandleKind::File);
}

}  // namespace winsim::detail
