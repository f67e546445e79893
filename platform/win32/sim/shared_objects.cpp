// Named objects are files in /dev/shm, one per name, and the name lives as on Windows: as long as some
// process holds a handle to the object (a view keeps its memory, not the name).
//
// Each process's reference is an open file description holding a shared flock on the file. Locks are the
// kernel's own reference count: they go when their holder closes the file or ends, so a process that
// crashes leaves nothing behind. Whoever drops the last reference can take the lock exclusively and
// removes the name; an opener that finds a file nobody holds (its holders were killed before they could
// remove it) removes it the same way. An object is only published once it is set up and its creator holds
// its lock: it is made under a temporary name and linked to its own, which fails when the name is taken.
// An opener that races with the last holder's removal sees the name lead to another file, or to none,
// once it holds its lock, and starts again.
//
// The file name is namespaced_object_name("Global" or "Local", name): "Global\" and "Local\" are kept
// apart, and a name without a prefix is a "Local\" one, which is what one session's processes see on
// Windows.

#include "shared_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "last_error.h"
#include "text.h"

namespace winsim::detail {
namespace {

constexpr std::string_view kDirectory = "/dev/shm/";
// Longer file names than this are refused by the file system.
constexpr std::size_t kLongestFileName = 255;

void encode(std::string_view text, std::string& out) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '_') {
      out.push_back(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out.append(escaped);
    }
  }
}

// The file of a name; empty with the error when the name cannot be one.
std::string path_of(LPCWSTR name, DWORD& error) {
  std::u16string_view wide(name);
  std::string scope = "Local";
  for (const std::u16string_view prefix : {u"Global\\", u"Local\\"}) {
    if (wide.substr(0, prefix.size()) == prefix) {
      scope = prefix == u"Global\\" ? "Global" : "Local";
      wide.remove_prefix(prefix.size());
      break;
    }
  }
  std::string utf8;
  if (wide.empty() || !utf16_to_utf8(wide, utf8)) {
    error = ERROR_INVALID_PARAMETER;
    return {};
  }
  const std::string file = namespaced_object_name(scope, utf8);
  if (file.size() > kLongestFileName) {
    error = ERROR_INVALID_PARAMETER;
    return {};
  }
  return std::string(kDirectory) + file;
}

std::uint64_t file_bytes(std::uint64_t section_bytes) {
  return kPageBytes + section_bytes;
}

SharedOpening failure(DWORD error) {
  return SharedOpening{.error = error};
}

SharedOpening failure_from_errno(int error) {
  return failure(win32_error_from_errno(error));
}

// Wraps a file this process holds a lock on (or that no other process can reach) into a reference.
SharedOpening adopt(int fd, bool named, std::string path, bool existed) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) < kPageBytes) {
    close(fd);
    return failure(ERROR_INVALID_HANDLE);
  }
  void* page = mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED) {
    const int error = errno;
    close(fd);
    return failure_from_errno(error);
  }
  return SharedOpening{.object = std::make_shared<SharedObject>(fd, static_cast<SharedHeader*>(page), named,
                                                                info.st_dev, info.st_ino, std::move(path)),
                       .existed = existed};
}

// A new file set up with its header, locked shared; -1 with errno on failure.
int make_file(const char* path_or_null, SharedKind kind, std::uint64_t section_bytes, std::uint32_t flags,
              InitializeHeader initialize, std::span<const std::uint8_t> security) {
  const int fd = path_or_null != nullptr ? open(path_or_null, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                                         : memfd_create("winsim-object", MFD_CLOEXEC);
  if (fd < 0) return -1;
  void* page = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(file_bytes(section_bytes))) == 0 &&
      (page = mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) != MAP_FAILED &&
      flock(fd, LOCK_SH) == 0) {
    auto* header = static_cast<SharedHeader*>(page);
    header->kind = kind;
    header->section_bytes = section_bytes;
    header->security_bytes = static_cast<std::uint32_t>(security.size());
    std::copy(security.begin(), security.end(), header->security);
    initialize(*header, flags);
    munmap(page, kPageBytes);
    return fd;
  }
  const int error = errno;
  if (page != MAP_FAILED) munmap(page, kPageBytes);
  close(fd);
  errno = error;
  return -1;
}

bool same_file(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

enum class Found { Opened, Missing, Failed };

// Opens the object a name has now and takes a reference to it.
Found open_existing(const std::string& path, SharedOpening& opening) {
  while (true) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return Found::Missing;
      opening = failure_from_errno(errno);
      return Found::Failed;
    }
    // Nobody holds it: its holders ended without removing it.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (same_file(fd, path)) unlink(path.c_str());
      close(fd);
      continue;
    }
    if (flock(fd, LOCK_SH) != 0) {
      opening = failure_from_errno(errno);
      close(fd);
      return Found::Failed;
    }
    // The last holder may have removed the name between the open and the lock.
    if (!same_file(fd, path)) {
      close(fd);
      continue;
    }
    opening = adopt(fd, true, path, true);
    return opening.object ? Found::Opened : Found::Failed;
  }
}

SharedOpening checked_kind(SharedOpening opening, SharedKind kind) {
  if (opening.object && opening.object->header().kind != kind) return failure(ERROR_INVALID_HANDLE);
  return opening;
}

}  // namespace

std::string namespaced_object_name(std::string_view scope, std::string_view name) {
  const char* object_namespace = std::getenv("WINSIM_OBJECT_NAMESPACE");
  std::string text = "winsim-" + std::to_string(getuid()) + "-";
  encode(object_namespace != nullptr && *object_namespace != '\0' ? object_namespace : "machine", text);
  text += "-";
  text += scope;
  text += "-";
  encode(name, text);
  return text;
}

SharedObject::SharedObject(int fd, SharedHeader* header, bool named, dev_t device, ino_t inode,
                           std::string path)
    : fd_(fd), header_(header), named_(named), device_(device), inode_(inode), path_(std::move(path)) {}

SharedObject::~SharedObject() {
  munmap(header_, kPageBytes);
  if (named_ && flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    struct stat named {};
    if (stat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_) {
      unlink(path_.c_str());
    }
  }
  close(fd_);
}

SharedOpening create_shared_object(LPCWSTR name, SharedKind kind, std::uint64_t section_bytes,
                                   std::uint32_t flags, InitializeHeader initialize,
                                   std::span<const std::uint8_t> security) {
  if (security.size() > kMaxSecurityBytes) return failure(ERROR_NOT_ENOUGH_MEMORY);
  if (name == nullptr || *name == u'\0') {
    const int fd = make_file(nullptr, kind, section_bytes, flags, initialize, security);
    if (fd < 0) return failure_from_errno(errno);
    return adopt(fd, false, {}, false);
  }
  DWORD error = ERROR_SUCCESS;
  const std::string path = path_of(name, error);
  if (path.empty()) return failure(error);
  while (true) {
    SharedOpening opening;
    switch (open_existing(path, opening)) {
      case Found::Opened:
      case Found::Failed:
        return checked_kind(std::move(opening), kind);
      case Found::Missing:
        break;
    }
    static std::atomic<unsigned> made{0};
    const std::string draft = path + "~" + std::to_string(getpid()) + "." + std::to_string(made++);
    const int fd = make_file(draft.c_str(), kind, section_bytes, flags, initialize, security);
    if (fd < 0) return failure_from_errno(errno);
    const bool published = link(draft.c_str(), path.c_str()) == 0;
    const int link_error = errno;
    unlink(draft.c_str());
    if (published) return adopt(fd, true, path, false);
    close(fd);
    // Another process published the name first: open that one.
    if (link_error != EEXIST) return failure_from_errno(link_error);
  }
}

HANDLE enter_shared_handle(const SharedOpening& opening, std::shared_ptr<KernelObject> object) {
  if (!opening.object) {
    fail_with(opening.error);
    return nullptr;
  }
  const int fd = fcntl(opening.object->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    fail_with_errno(errno);
    return nullptr;
  }
  const HANDLE handle = HandleTable::instance().add(fd, std::move(object));
  SetLastError(opening.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

std::string name_detail(LPCWSTR name) {
  std::string text = "name=";
  for (const WCHAR* c = name; c != nullptr && *c != u'\0'; ++c) {
    text.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
  }
  return text;
}

SharedOpening open_shared_object(LPCWSTR name, SharedKind kind) {
  if (name == nullptr || *name == u'\0') return failure(ERROR_INVALID_PARAMETER);
  DWORD error = ERROR_SUCCESS;
  const std::string path = path_of(name, error);
  if (path.empty()) return failure(error);
  SharedOpening opening;
  if (open_existing(path, opening) == Found::Missing) return failure(ERROR_FILE_NOT_FOUND);
  return checked_kind(std::move(opening), kind);
}

}  // namespace winsim::detail
