// Access tokens of a process that runs as a service, the user tokens of the console session, and each
// thread's impersonation. A token is a kernel object like any other: its handles are descriptors of a
// never-signalled eventfd, so CloseHandle and DuplicateHandle treat them as they treat every kind.

#include <sys/eventfd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "handle_table.h"
#include "last_error.h"
#include "platform/sim/call_script.h"
#include "platform/sim/win32_control.h"
#include "platform/sim/world.h"
#include "platform/win32.h"

namespace {

using winsim::detail::fail_with;

// Windows' values of the privileges the stand-in knows.
struct Privilege {
  const char16_t* name;
  DWORD value;
};
constexpr Privilege kPrivileges[] = {
    {u"SeCreateTokenPrivilege", 2},  {u"SeAssignPrimaryTokenPrivilege", 3},
    {u"SeLockMemoryPrivilege", 4},   {u"SeIncreaseQuotaPrivilege", 5},
    {u"SeTcbPrivilege", 7},          {u"SeSecurityPrivilege", 8},
    {u"SeShutdownPrivilege", 19},    {u"SeIncreaseBasePriorityPrivilege", 14},
    {u"SeDebugPrivilege", 20},       {u"SeChangeNotifyPrivilege", 23},
    {u"SeImpersonatePrivilege", 29}, {u"SeIncreaseWorkingSetPrivilege", 33},
};
constexpr DWORD kShutdown = 19;
constexpr DWORD kChangeNotify = 23;
constexpr DWORD kIncreaseWorkingSet = 33;

// The session of the service the stand-in answers as.
constexpr DWORD kServiceSession = 0;

class Token final : public winsim::detail::KernelObject {
 public:
  // Primary and impersonation tokens differ in nothing the stand-in's callers can see.
  Token(DWORD session, std::set<DWORD> held) : session_(session), held_(std::move(held)) {}
  explicit Token(const Token& other) : Token(other.session_, other.held_) {
    std::lock_guard lock(other.mutex_);
    enabled_ = other.enabled_;
  }

  winsim::detail::HandleKind kind() const override { return winsim::detail::HandleKind::Token; }
  winsim::detail::WaitSource wait_source(int) const override { return {}; }

  DWORD session() const { return session_; }

  // Whether the token holds the privilege; a held one is enabled or disabled as asked.
  bool adjust(DWORD privilege, bool enable) {
    if (held_.count(privilege) == 0) return false;
    std::lock_guard lock(mutex_);
    if (enable) {
      enabled_.insert(privilege);
    } else {
      enabled_.erase(privilege);
    }
    return true;
  }
  void disable_all() {
    std::lock_guard lock(mutex_);
    enabled_.clear();
  }

 private:
  DWORD session_;
  std::set<DWORD> held_;
  mutable std::mutex mutex_;
  std::set<DWORD> enabled_;
};

std::set<DWORD> service_privileges() {
  std::set<DWORD> held;
  for (const Privilege& privilege : kPrivileges) held.insert(privilege.value);
  return held;
}

std::set<DWORD> user_privileges() {
  return {kShutdown, kChangeNotify, kIncreaseWorkingSet};
}

// Enters a token under a new handle; null with the last error set when no descriptor is left.
HANDLE add_token(std::shared_ptr<Token> token, bool inherit) {
  const int fd = eventfd(0, EFD_NONBLOCK | (inherit ? 0 : EFD_CLOEXEC));
  if (fd < 0) {
    winsim::detail::fail_with_errno(errno);
    return nullptr;
  }
  return winsim::detail::HandleTable::instance().add(fd, std::move(token));
}

// The token behind a handle; null with ERROR_INVALID_HANDLE for a handle of another kind or none.
std::shared_ptr<Token> token_or_fail(HANDLE handle) {
  auto object = winsim::detail::HandleTable::instance().find(handle);
  if (!object || object->kind() != winsim::detail::HandleKind::Token) {
    fail_with(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<Token>(object);
}

// The session whose user the calling thread acts as, when it impersonates one.
thread_local std::optional<DWORD> impersonated_session;

bool fails(std::string_view operation, std::uintptr_t target, std::string_view detail = {}) {
  const auto outcome = winsim::detail::OnCall(operation, target, detail);
  if (outcome.failed()) fail_with(outcome.error);
  return outcome.failed();
}

}  // namespace

namespace winsim {

std::optional<DWORD> ThreadImpersonationSession() {
  return impersonated_session;
}

}  // namespace winsim

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD, PHANDLE TokenHandle) {
  if (fails("OpenProcessToken", winsim::TargetOf(ProcessHandle))) return FALSE;
  if (TokenHandle == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  *TokenHandle = nullptr;
  if (ProcessHandle != GetCurrentProcess()) {
    return fail_with(winsim::detail::HandleTable::instance().find(ProcessHandle) ? ERROR_ACCESS_DENIED
                                                                                 : ERROR_INVALID_HANDLE);
  }
  *TokenHandle = add_token(std::make_shared<Token>(kServiceSession, service_privileges()), false);
  return *TokenHandle != nullptr ? TRUE : FALSE;
}

BOOL DuplicateTokenEx(HANDLE hExistingToken, DWORD, LPSECURITY_ATTRIBUTES lpTokenAttributes,
                      SECURITY_IMPERSONATION_LEVEL ImpersonationLevel, TOKEN_TYPE TokenType,
                      PHANDLE phNewToken) {
  if (fails("DuplicateTokenEx", winsim::TargetOf(hExistingToken))) return FALSE;
  if (phNewToken == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  *phNewToken = nullptr;
  const auto existing = token_or_fail(hExistingToken);
  if (!existing) return FALSE;
  if (TokenType != TokenPrimary && TokenType != TokenImpersonation) return fail_with(ERROR_INVALID_PARAMETER);
  if (ImpersonationLevel < SecurityAnonymous || ImpersonationLevel > SecurityDelegation) {
    return fail_with(ERROR_BAD_IMPERSONATION_LEVEL);
  }
  const bool inherit = lpTokenAttributes != nullptr && lpTokenAttributes->bInheritHandle;
  *phNewToken = add_token(std::make_shared<Token>(*existing), inherit);
  return *phNewToken != nullptr ? TRUE : FALSE;
}

BOOL ImpersonateLoggedOnUser(HANDLE hToken) {
  if (fails("ImpersonateLoggedOnUser", winsim::TargetOf(hToken))) return FALSE;
  const auto token = token_or_fail(hToken);
  if (!token) return FALSE;
  impersonated_session = token->session();
  return TRUE;
}

BOOL RevertToSelf() {
  if (fails("RevertToSelf", winsim::kAnyTarget)) return FALSE;
  impersonated_session.reset();
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) {
  if (fails("LookupPrivilegeValueW", winsim::kAnyTarget)) return FALSE;
  if (lpSystemName != nullptr && lpSystemName[0] != 0) return fail_with(ERROR_INVALID_PARAMETER);
  if (lpName == nullptr || lpLuid == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  // Privilege names compare without regard to ASCII letter case, as Windows compares them.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (const Privilege& privilege : kPrivileges) {
    std::size_t i = 0;
    while (privilege.name[i] != 0 && lower(privilege.name[i]) == lower(lpName[i])) ++i;
    if (privilege.name[i] == 0 && lpName[i] == 0) {
      *lpLuid = LUID{privilege.value, 0};
      return TRUE;
    }
  }
  return fail_with(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState, DWORD,
                           PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
  if (fails("AdjustTokenPrivileges", winsim::TargetOf(TokenHandle))) return FALSE;
  const auto token = token_or_fail(TokenHandle);
  if (!token) return FALSE;
  if (PreviousState != nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  if (ReturnLength != nullptr) *ReturnLength = 0;
  if (DisableAllPrivileges) {
    token->disable_all();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (NewState == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  bool all_assigned = true;
  for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
    // The array is the SDK's ANYSIZE_ARRAY: the caller allocated PrivilegeCount entries.
    const LUID_AND_ATTRIBUTES& entry = *(NewState->Privileges + i);
    const bool enable = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    if (entry.Luid.HighPart != 0 || !token->adjust(entry.Luid.LowPart, enable)) all_assigned = false;
  }
  SetLastError(all_assigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}

DWORD WTSGetActiveConsoleSessionId() {
  constexpr DWORD kNoSession = 0xFFFFFFFF;
  if (winsim::detail::OnCall("WTSGetActiveConsoleSessionId", winsim::kAnyTarget).failed()) return kNoSession;
  return winsim::CurrentWorld().console_session.value_or(kNoSession);
}

BOOL WTSQueryUserToken(ULONG SessionId, PHANDLE phToken) {
  if (fails("WTSQueryUserToken", winsim::kAnyTarget, "session=" + std::to_string(SessionId))) return FALSE;
  if (phToken == nullptr) return fail_with(ERROR_INVALID_PARAMETER);
  *phToken = nullptr;
  const auto console = winsim::CurrentWorld().console_session;
  if (!console || *console != SessionId) return fail_with(ERROR_NO_TOKEN);
  *phToken = add_token(std::make_shared<Token>(SessionId, user_privileges()), false);
  return *phToken != nullptr ? TRUE : FALSE;
}
