#pragma once

// Named pipes: a server creates instances of a name under "\\.\pipe\", clients open it with CreateFileW,
// and both sides read and write with ReadFile and WriteFile. Byte mode, blocking, without overlapped
// I/O. Included through platform/win32.h only.

#include "platform/win32/files.h"
#include "platform/win32/types.h"

inline constexpr DWORD PIPE_ACCESS_INBOUND = 0x00000001;
inline constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x00000002;
inline constexpr DWORD PIPE_ACCESS_DUPLEX = 0x00000003;
inline constexpr DWORD FILE_FLAG_FIRST_PIPE_INSTANCE = 0x00080000;
inline constexpr DWORD PIPE_WAIT = 0x00000000;
inline constexpr DWORD PIPE_NOWAIT = 0x00000001;
inline constexpr DWORD PIPE_READMODE_BYTE = 0x00000000;
inline constexpr DWORD PIPE_READMODE_MESSAGE = 0x00000002;
inline constexpr DWORD PIPE_TYPE_BYTE = 0x00000000;
inline constexpr DWORD PIPE_TYPE_MESSAGE = 0x00000004;
inline constexpr DWORD PIPE_ACCEPT_REMOTE_CLIENTS = 0x00000000;
inline constexpr DWORD PIPE_REJECT_REMOTE_CLIENTS = 0x00000008;
inline constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;
inline constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0x00000000;
inline constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFF;

inline constexpr DWORD ERROR_SEM_TIMEOUT = 121;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_PIPE_BUSY = 231;
inline constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr DWORD ERROR_PIPE_CONNECTED = 535;
inline constexpr DWORD ERROR_PIPE_LISTENING = 536;

// A new instance of the pipe, listening for a client at once: a client may connect before the server
// calls ConnectNamedPipe. INVALID_HANDLE_VALUE on failure; ERROR_PIPE_BUSY when the name has
// nMaxInstances instances already (1 to PIPE_UNLIMITED_INSTANCES; the first instance's count rules).
// The stand-in keeps all instances of one name in one process, takes only byte-mode blocking pipes, and
// never lets the handle be inherited.
HANDLE CreateNamedPipeW(LPCWSTR lpName, DWORD dwOpenMode, DWORD dwPipeMode, DWORD nMaxInstances,
                        DWORD nOutBufferSize, DWORD nInBufferSize, DWORD nDefaultTimeOut,
                        LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Blocks until a client connects to the instance. FALSE with ERROR_PIPE_CONNECTED when one connected
// before the call, which is a success for the caller, and with ERROR_NO_DATA when that client has closed
// its end since: the instance wants DisconnectNamedPipe first.
BOOL ConnectNamedPipe(HANDLE hNamedPipe, LPOVERLAPPED lpOverlapped);
// Ends the instance's connection; the client's next read or write fails. ConnectNamedPipe makes the
// instance listen again.
BOOL DisconnectNamedPipe(HANDLE hNamedPipe);
// Waits until an instance of the name listens for a client, at most nTimeOut milliseconds
// (NMPWAIT_WAIT_FOREVER, or NMPWAIT_USE_DEFAULT_WAIT for 50); ERROR_FILE_NOT_FOUND when the name has no
// instance, ERROR_SEM_TIMEOUT when the time ran out.
BOOL WaitNamedPipeW(LPCWSTR lpNamedPipeName, DWORD nTimeOut);
