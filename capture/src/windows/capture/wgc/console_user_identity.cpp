#include "windows/capture/wgc/console_user_identity.h"

#include <platform/win32.h>

#include <spdlog/spdlog.h>

#include <string>

#include "common/system_error.h"
#include "windows/capture/wgc/wgc_log.h"

namespace quorv::capture {
namespace {

constexpr DWORD kNoConsoleSession = 0xFFFFFFFF;

void skipped(const std::string& reason) {
  wgc_log().warn("WGC active-user impersonation skipped: {}", reason);
}

std::string failed_call(const char* call, DWORD session) {
  return std::string(call) + "(session=" + std::to_string(session) +
         ") failed: " + last_win32_error().chain();
}

}  // namespace

ConsoleUserIdentity ConsoleUserIdentity::assume() {
  const DWORD session = WTSGetActiveConsoleSessionId();
  if (session == kNoConsoleSession) {
    skipped("no active console session");
    return ConsoleUserIdentity(OwnedHandle());
  }
  HANDLE raw = nullptr;
  if (!WTSQueryUserToken(session, &raw)) {
    skipped(failed_call("WTSQueryUserToken", session));
    return ConsoleUserIdentity(OwnedHandle());
  }
  OwnedHandle user_token(raw);
  HANDLE duplicate = nullptr;
  const BOOL duplicated =
      DuplicateTokenEx(user_token.get(), TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr,
                       SecurityImpersonation, TokenImpersonation, &duplicate);
  if (!duplicated) {
    skipped(failed_call("DuplicateTokenEx", session));
    return ConsoleUserIdentity(OwnedHandle());
  }
  // The query's token is not needed past the duplicate; closing it keeps the last error of the calls above.
  user_token.reset();
  OwnedHandle token(duplicate);
  if (!ImpersonateLoggedOnUser(token.get())) {
    skipped(failed_call("ImpersonateLoggedOnUser", session));
    return ConsoleUserIdentity(OwnedHandle());
  }
  wgc_log().info("WGC capture thread impersonating active console user for session {}", session);
  return ConsoleUserIdentity(std::move(token));
}

ConsoleUserIdentity::~ConsoleUserIdentity() {
  if (!token_.valid()) return;
  if (!RevertToSelf())
    wgc_log().warn("WGC active-user impersonation revert failed: {}", last_win32_error().chain());
}

}  // namespace quorv::capture
