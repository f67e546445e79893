#pragma once

// The stand-in's kernel objects and the one table of this process's handles to them.
//
// Every handle is a real file descriptor, and its value is that descriptor: handle values never collide
// between kinds, an inheritable handle reaches a child under the same value (exec keeps the descriptor),
// and every waitable kind can be waited on with poll, so WaitForMultipleObjects serves any mix of kinds.
// Several handles may refer to one object (DuplicateHandle), which then lives as long as the last of them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace winsim::detail {

enum class HandleKind {
  Pipe,
  NamedPipe,
  File,
  Process,
  Thread,
  WaitableTimer,
  Token,
  Event,
  FileMapping,
  DeviceFile
};

std::string_view to_string(HandleKind kind);

inline int fd_of(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}
inline HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
}

// What a wait on one handle watches.
struct WaitSource {
  bool always_signalled = false;  // files and pipes opened for synchronous I/O
  int readable_fd = -1;           // or: signalled while this descriptor polls readable
  // Or: the object keeps its state in memory shared with other processes, which no descriptor reports.
  // This word changes whenever the object becomes signalled, and a futex wait on it sleeps until then;
  // KernelObject::signalled tells the state.
  const std::atomic<std::uint32_t>* wake_word = nullptr;
};

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual HandleKind kind() const = 0;

  // Reads and writes through one of the object's handles; kinds without them refuse the handle, as
  // Windows does for ReadFile on a process.
  virtual BOOL read(int fd, void* buffer, DWORD size, DWORD& got);
  virtual BOOL write(int fd, const void* buffer, DWORD size, DWORD& put);
  // I/O controls (only devices have them) and cancelling pending I/O (devices, and the synchronous reads
  // of named pipes).
  virtual BOOL control(int fd, DWORD code, const void* input, DWORD input_size, void* output,
                       DWORD output_size, DWORD& returned);
  virtual BOOL cancel_io(int fd);

  virtual WaitSource wait_source(int fd) const = 0;
  // Called after a wait saw the object signalled, with the table's lock not held. An object another
  // process may reset at the same time takes the signal in one step and answers false when it was gone.
  virtual bool wait_satisfied(int /*fd*/) { return true; }
  // The state of an object whose WaitSource has a wake word.
  virtual bool signalled(int /*fd*/) const { return false; }
  // Why a wait on the handle is refused: a handle without SYNCHRONIZE, an object that cannot be waited on.
  virtual DWORD wait_refusal(int /*fd*/) const { return ERROR_SUCCESS; }

  // The descriptor for a new handle to this object; -1 with errno set on failure.
  virtual int duplicate_descriptor(int fd) const;
  // Releases one handle's descriptor, under the table's lock; the object itself goes with its last handle.
  virtual void close_descriptor(int fd);
  // Runs after close_descriptor, once the table's lock is released: what a close sets off in other code
  // (a driver's cleanup) must be free to use handles itself.
  virtual void after_close() {}
};

class HandleTable {
 public:
  static HandleTable& instance();

  // Enters a new handle for `object` under its descriptor's value.
  HANDLE add(int fd, std::shared_ptr<KernelObject> object);
  // The object behind a handle; null for a value that is no handle of this process. A descriptor this
  // process inherited without knowing its kind is entered on first use as the pipe or file it is.
  std::shared_ptr<KernelObject> find(HANDLE handle);
  // Takes the handle out of the table and closes its descriptor; false for a value that is no handle.
  bool close(HANDLE handle);
  std::size_t size();

  // The simulated process (platform/sim/win32_control.h) the calling thread acts as, which owns the
  // handles it adds; kThisProcess unless a test says otherwise.
  static constexpr std::uint32_t kThisProcess = 0;
  static std::uint32_t& acting_process();
  // The simulated process that owns the handle, kThisProcess for one this process itself owns.
  std::uint32_t owner(HANDLE handle);
  // The handles the simulated process owns, in no particular order.
  std::vector<HANDLE> owned_by(std::uint32_t process);

 private:
  HandleTable() = default;
};

// Looks the handle up and records ERROR_INVALID_HANDLE when it is none.
std::shared_ptr<KernelObject> object_or_fail(HANDLE handle);

// Descriptor-backed reads and writes shared by pipes and files; a pipe whose writers are gone ends the
// read with ERROR_BROKEN_PIPE, a file with a successful read of 0 bytes.
BOOL read_descriptor(int fd, void* buffer, DWORD size, DWORD& got, bool is_pipe);
BOOL write_descriptor(int fd, const void* buffer, DWORD size, DWORD& put);

// Objects that have no state beyond their descriptor.
std::shared_ptr<KernelObject> make_pipe_object();
std::shared_ptr<KernelObject> make_file_object();

}  // namespace winsim::detail
