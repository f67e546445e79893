#pragma once

// The one owner of a kernel handle: move-only, closes exactly once, and treats both null and
// INVALID_HANDLE_VALUE as "no handle", because Win32 calls use either to say so depending on the call
// (CreateFileW answers INVALID_HANDLE_VALUE, CreateEventW null).

#include <utility>

#include "platform/win32.h"

namespace quorv {

class OwnedHandle {
 public:
  OwnedHandle() noexcept = default;
  explicit OwnedHandle(HANDLE handle) noexcept : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  static bool is_valid(HANDLE handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

  HANDLE get() const noexcept { return handle_; }
  bool valid() const noexcept { return is_valid(handle_); }
  explicit operator bool() const noexcept { return valid(); }

  // Hands the handle to the caller, who closes it from now on.
  [[nodiscard]] HANDLE release() noexcept { return std::exchange(handle_, nullptr); }

  // Closes the handle held so far and takes `handle`. The caller's last error survives the close, so a
  // failure path can drop handles between the failed call and GetLastError.
  void reset(HANDLE handle = nullptr) noexcept {
    const HANDLE old = std::exchange(handle_, handle);
    if (is_valid(old) && old != handle) {
      const DWORD error = GetLastError();
      CloseHandle(old);
      SetLastError(error);
    }
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace quorv
