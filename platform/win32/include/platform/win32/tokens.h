#pragma once

// Access tokens and privileges (advapi32), and the terminal services calls that hand out a session's user
// token (wtsapi32). Included through platform/win32.h only.
//
// The stand-in answers as if this process ran as a service: its own token belongs to session 0 and holds
// the privileges of the local system account, so WTSQueryUserToken needs no privilege to be enabled. A
// user token (of the console session) holds only a standard user's privileges. Access masks are accepted
// but not enforced.

#include "platform/win32/types.h"

inline constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;
inline constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_QUERY_SOURCE = 0x0010;
inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD TOKEN_ADJUST_GROUPS = 0x0040;
inline constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x0080;
inline constexpr DWORD TOKEN_ADJUST_SESSIONID = 0x0100;
inline constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;
inline constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;

enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous = 0,
  SecurityIdentification = 1,
  SecurityImpersonation = 2,
  SecurityDelegation = 3,
};

enum TOKEN_TYPE {
  TokenPrimary = 1,
  TokenImpersonation = 2,
};

inline constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
inline constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;

inline constexpr LPCWSTR SE_INC_BASE_PRIORITY_NAME = TEXT("SeIncreaseBasePriorityPrivilege");

inline constexpr DWORD ERROR_NO_TOKEN = 1008;
inline constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
inline constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
inline constexpr DWORD ERROR_BAD_IMPERSONATION_LEVEL = 1346;
inline constexpr DWORD ERROR_NO_IMPERSONATION_TOKEN = 1309;

struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};

// The SDK's ANYSIZE_ARRAY form: callers allocate room for PrivilegeCount entries.
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;

// The calling process only: any other process handle is ERROR_ACCESS_DENIED.
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
BOOL DuplicateTokenEx(HANDLE hExistingToken, DWORD dwDesiredAccess, LPSECURITY_ATTRIBUTES lpTokenAttributes,
                      SECURITY_IMPERSONATION_LEVEL ImpersonationLevel, TOKEN_TYPE TokenType,
                      PHANDLE phNewToken);
// The calling thread acts as the token's user until RevertToSelf.
BOOL ImpersonateLoggedOnUser(HANDLE hToken);
BOOL RevertToSelf();
// Local names only (lpSystemName null); the privilege values are Windows' own
// (SeIncreaseBasePriorityPrivilege is 14). An unknown name is ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid);
// As on Windows, succeeding is not the same as every privilege being changed: the call succeeds and sets
// the last error to ERROR_NOT_ALL_ASSIGNED when the token does not hold one of them (the others are still
// changed), and to ERROR_SUCCESS when it holds them all. The previous state is not reported: PreviousState
// must be null.
BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                           DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);

// The session attached to the console (the world's console_session), or 0xFFFFFFFF when there is none.
DWORD WTSGetActiveConsoleSessionId();
// A primary token of the user logged on to the session: only the console session has one; any other
// session fails with ERROR_NO_TOKEN.
BOOL WTSQueryUserToken(ULONG SessionId, PHANDLE phToken);

static_assert(sizeof(LUID_AND_ATTRIBUTES) == 12 && sizeof(TOKEN_PRIVILEGES) == 16);
