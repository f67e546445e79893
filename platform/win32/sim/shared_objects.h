#pragma once

// Kernel objects whose state lives in memory that other processes map too: events and sections, named or
// not. A named one is a file in /dev/shm that every process of the same user and object namespace finds
// under the object's name; see shared_objects.cpp for how its lifetime follows Windows'.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "handle_table.h"
#include "platform/win32.h"

namespace winsim::detail {

enum class SharedKind : std::uint32_t { Event = 1, Section = 2 };

// Room for the creator's security descriptor in the first page. Descriptors of a few entries take a
// hundred bytes or so; a larger one is a limit of the stand-in, refused with ERROR_NOT_ENOUGH_MEMORY.
inline constexpr std::size_t kMaxSecurityBytes = 2048;

// The first page of every shared object. A section's bytes follow it, page-aligned.
struct SharedHeader {
  SharedKind kind;
  std::uint32_t reserved;
  std::uint64_t section_bytes;
  // Events only.
  std::atomic<std::uint32_t> signalled;
  std::atomic<std::uint32_t> manual_reset;
  // Counts every SetEvent; waiters sleep on it with a futex.
  std::atomic<std::uint32_t> wakes;
  // The self-relative security descriptor the creator gave, as it gave it; none when 0 bytes.
  std::uint32_t security_bytes;
  std::uint8_t security[kMaxSecurityBytes];
};

inline constexpr std::size_t kPageBytes = 4096;
static_assert(sizeof(SharedHeader) <= kPageBytes);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// One process's reference to a shared object: the name stays while some process holds one. The handles
// of one CreateXxx or OpenXxx call share it.
class SharedObject {
 public:
  SharedObject(int fd, SharedHeader* header, bool named, dev_t device, ino_t inode, std::string path);
  ~SharedObject();
  SharedObject(const SharedObject&) = delete;
  SharedObject& operator=(const SharedObject&) = delete;

  int fd() const { return fd_; }
  SharedHeader& header() const { return *header_; }

 private:
  int fd_;
  SharedHeader* header_;
  bool named_;
  dev_t device_;
  ino_t inode_;
  std::string path_;
};

// Sets up a new object's own fields of the header, from the creator's flags, before any other process can
// see it.
using InitializeHeader = void (*)(SharedHeader& header, std::uint32_t flags);

struct SharedOpening {
  std::shared_ptr<SharedObject> object;  // null on failure, with `error` the Win32 error
  DWORD error = ERROR_SUCCESS;
  bool existed = false;  // the name was there already: the object is that one, as it is
};

// Creates the object with the creator's security descriptor (no bytes for none), or opens the one that
// has the name already, whose descriptor stays as its creator gave it; a null or empty name makes an
// unnamed one. An existing object of another kind fails with ERROR_INVALID_HANDLE.
SharedOpening create_shared_object(LPCWSTR name, SharedKind kind, std::uint64_t section_bytes,
                                   std::uint32_t flags, InitializeHeader initialize,
                                   std::span<const std::uint8_t> security);
// Opens an existing named object; ERROR_FILE_NOT_FOUND when there is none.
SharedOpening open_shared_object(LPCWSTR name, SharedKind kind);

// Enters a handle to `object`, made for the opened shared object, and sets the last error to
// ERROR_ALREADY_EXISTS when the name was there already, else to ERROR_SUCCESS, as Windows does. Null
// with the opening's error as the last error when it failed. Handles to shared objects are never
// inheritable here: a child would not know the kind of the descriptor.
HANDLE enter_shared_handle(const SharedOpening& opening, std::shared_ptr<KernelObject> object);

// "winsim-<uid>-<object namespace>-<scope>-<name>", with every byte of the namespace and the name that is
// not a letter, a digit or '_' written as %XX: what a named object of this user is called outside the
// process. The object namespace is WINSIM_OBJECT_NAMESPACE, so that separate runs on one machine keep their
// objects apart; "machine" when unset.
std::string namespaced_object_name(std::string_view scope, std::string_view name);

// "name=<name>" for the call record, non-ASCII as '?'.
std::string name_detail(LPCWSTR name);

}  // namespace winsim::detail
