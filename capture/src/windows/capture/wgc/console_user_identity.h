#pragma once

#include <platform/owned_handle.h>

namespace quorv::capture {

// The capture thread takes on the identity of the user at the physical console, so that a helper started
// by a service captures that user's desktop. Nothing here stops the capture: when the identity cannot be
// taken (no console session, missing rights), the thread goes on as itself, and the reason is logged.
// Reverting happens when the object goes, on the thread that took the identity.
class ConsoleUserIdentity {
 public:
  static ConsoleUserIdentity assume();

  ConsoleUserIdentity(ConsoleUserIdentity&&) noexcept = default;
  ConsoleUserIdentity& operator=(ConsoleUserIdentity&&) = delete;
  ~ConsoleUserIdentity();

  bool impersonating() const { return token_.valid(); }

 private:
  explicit ConsoleUserIdentity(OwnedHandle token) : token_(std::move(token)) {}

  OwnedHandle token_;  // valid while impersonating
};

}  // namespace quorv::capture
