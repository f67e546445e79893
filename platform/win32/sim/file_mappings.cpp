// Sections backed by the paging file are shared objects (shared_objects.h) whose bytes follow the header
// page; a view maps those bytes of the same file, so every view, in any process, sees the same memory.

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"
#include "security_descriptors.h"
#include "shared_objects.h"

using winsim::detail::fail_with;
using winsim::detail::kPageBytes;
using winsim::detail::SharedHeader;
using winsim::detail::SharedKind;
using winsim::detail::SharedObject;

namespace {

// Where a view may start in a section.
constexpr std::uint64_t kAllocationGranularity = 65536;

class Section final : public winsim::detail::KernelObject {
 public:
  Section(std::shared_ptr<SharedObject> shared, DWORD access) : shared_(std::move(shared)), access_(access) {}
  winsim::detail::HandleKind kind() const override { return winsim::detail::HandleKind::FileMapping; }
  // A section handle never carries SYNCHRONIZE, which a wait asks for.
  winsim::detail::WaitSource wait_source(int) const override { return {}; }
  DWORD wait_refusal(int) const override { return ERROR_ACCESS_DENIED; }

  const std::shared_ptr<SharedObject>& shared() const { return shared_; }
  DWORD access() const { return access_; }

 private:
  std::shared_ptr<SharedObject> shared_;
  DWORD access_;
};

// The bytes of each view by its base. A view keeps its memory after the section's last handle is closed,
// as the mapping outlives the descriptor, but not the name, which Windows removes with the last handle too.
std::mutex& views_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<std::uintptr_t, std::size_t>& views() {
  static auto* views = new std::map<std::uintptr_t, std::size_t>;
  return *views;
}

void initialize_section(SharedHeader&, std::uint32_t) {}

HANDLE enter(const winsim::detail::SharedOpening& opening, DWORD access) {
  return winsim::detail::enter_shared_handle(
      opening, opening.object ? std::make_shared<Section>(opening.object, access) : nullptr);
}

HANDLE failed_handle(DWORD error) {
  fail_with(error);
  return nullptr;
}

LPVOID failed_view(DWORD error) {
  fail_with(error);
  return nullptr;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (const auto script = winsim::detail::OnCall("CreateFileMappingW", winsim::kAnyTarget,
                                                 winsim::detail::name_detail(lpName));
      script.failed()) {
    return failed_handle(script.error);
  }
  // The stand-in has sections of the paging file only.
  if (hFile != INVALID_HANDLE_VALUE) return failed_handle(ERROR_INVALID_PARAMETER);
  if (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY)
    return failed_handle(ERROR_INVALID_PARAMETER);
  const std::uint64_t requested = (std::uint64_t{dwMaximumSizeHigh} << 32) | dwMaximumSizeLow;
  // A section of the paging file needs a size.
  if (requested == 0) return failed_handle(ERROR_INVALID_PARAMETER);
  const std::uint64_t bytes = (requested + kPageBytes - 1) / kPageBytes * kPageBytes;
  std::vector<std::uint8_t> security;
  if (const DWORD error = winsim::detail::creation_security(lpFileMappingAttributes, security);
      error != ERROR_SUCCESS)
    return failed_handle(error);
  const DWORD access =
      flProtect == PAGE_READWRITE ? FILE_MAP_ALL_ACCESS : FILE_MAP_ALL_ACCESS & ~FILE_MAP_WRITE;
  return enter(winsim::detail::create_shared_object(lpName, SharedKind::Section, bytes, 0, initialize_section,
                                                    security),
               access);
}

HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  if (const auto script =
          winsim::detail::OnCall("OpenFileMappingW", winsim::kAnyTarget, winsim::detail::name_detail(lpName));
      script.failed()) {
    return failed_handle(script.error);
  }
  return enter(winsim::detail::open_shared_object(lpName, SharedKind::Section), dwDesiredAccess);
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  if (const auto script = winsim::detail::OnCall("MapViewOfFile", winsim::TargetOf(hFileMappingObject));
      script.failed()) {
    return failed_view(script.error);
  }
  const auto object = winsim::detail::object_or_fail(hFileMappingObject);
  if (!object) return nullptr;
  if (object->kind() != winsim::detail::HandleKind::FileMapping) return failed_view(ERROR_INVALID_HANDLE);
  const auto& section = static_cast<const Section&>(*object);
  const DWORD wanted = dwDesiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE);
  if (wanted == 0 || (wanted & ~section.access()) != 0) return failed_view(ERROR_ACCESS_DENIED);

  const std::uint64_t offset = (std::uint64_t{dwFileOffsetHigh} << 32) | dwFileOffsetLow;
  if (offset % kAllocationGranularity != 0) return failed_view(ERROR_MAPPED_ALIGNMENT);
  const std::uint64_t size = section.shared()->header().section_bytes;
  if (offset >= size || dwNumberOfBytesToMap > size - offset) return failed_view(ERROR_ACCESS_DENIED);
  const std::size_t bytes = dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap : size - offset;

  // A write view can be read as well, as on Windows.
  const int protection = (wanted & FILE_MAP_WRITE) != 0 ? PROT_READ | PROT_WRITE : PROT_READ;
  void* base = mmap(nullptr, bytes, protection, MAP_SHARED, section.shared()->fd(),
                    static_cast<off_t>(kPageBytes + offset));
  if (base == MAP_FAILED) return failed_view(winsim::detail::win32_error_from_errno(errno));
  std::lock_guard lock(views_mutex());
  views()[reinterpret_cast<std::uintptr_t>(base)] = bytes;
  return base;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  if (const auto script = winsim::detail::OnCall("UnmapViewOfFile", winsim::TargetOf(lpBaseAddress));
      script.failed()) {
    return fail_with(script.error);
  }
  std::size_t bytes = 0;
  {
    std::lock_guard lock(views_mutex());
    const auto found = views().find(reinterpret_cast<std::uintptr_t>(lpBaseAddress));
    if (found == views().end()) return fail_with(ERROR_INVALID_ADDRESS);
    bytes = found->second;
    views().erase(found);
  }
  munmap(const_cast<void*>(lpBaseAddress), bytes);
  return TRUE;
}
