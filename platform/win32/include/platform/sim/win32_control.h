#pragma once

// Test controls of the Win32 stand-in. System code never includes this header. Every operation can also
// be scripted and recorded by name through platform/sim/call_script.h ("WriteFile", "CloseHandle", ...).
// Among them, with the target a script can narrow them to and what a record's detail holds:
//   CreateEventW, OpenEventW, CreateFileMappingW, OpenFileMappingW   any target; "name=<object name>"
//   CreateNamedPipeW, WaitNamedPipeW, CreateFileW                    any target; "name=<name or path>"
//   SetEvent, ResetEvent, MapViewOfFile                              the handle
//   ConnectNamedPipe, DisconnectNamedPipe                            the handle
//   UnmapViewOfFile                                                  the view's base address
//   LoadLibraryW                                                     any target; "path=<file>"
//   GetProcAddress, FreeLibrary                                      the module; "name=<export>" for the
//   first
// Named events and sections are shared by every process of the same user whose WINSIM_OBJECT_NAMESPACE is
// the same (unset counts as one more namespace), so separate runs on one machine keep their objects apart;
// so are named pipes, whose instances of one name all live in the process that created the first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/call_script.h"
#include "platform/win32.h"

namespace winsim {

// Scripts the next WriteFile call on `file`: it writes at most `max_bytes` of what it is given (0
// reports success with nothing written), as a pipe may under pressure. One-shot; calls stack in order.
void LimitNextWriteFile(HANDLE file, DWORD max_bytes);

// Scripts the next WriteFile call on `file` to fail with `error` without writing anything.
void FailNextWriteFile(HANDLE file, DWORD error);

// Handles open in this process's handle table, of every kind.
std::size_t LiveHandleCount();

// The kind of object behind a handle ("pipe", "named pipe", "file", "process", "thread", "waitable timer",
// "token", "event", "file mapping"), or nothing for a value that is no handle.
std::optional<std::string> HandleKindOf(HANDLE handle);

// The range of timer periods timeGetDevCaps reports and timeBeginPeriod/timeEndPeriod accept, in
// milliseconds; 1 to 1,000,000 unless a test sets another.
void SetTimerCapabilities(UINT minimum, UINT maximum);

// The handle EnumWindows reports for the current world's window at `index` (Z order, top first), or null.
HWND WorldWindowHandle(std::size_t index);

// The target ID of the display path of an adapter's output at `index` is this plus the index; the source
// ID is the index itself. DisplayConfigGetDeviceInfo and DisplayConfigSetDeviceInfo calls are scripted and
// recorded with the header's id as their target.
inline constexpr UINT32 kFirstDisplayTargetId = 4352;

// The advanced colour (HDR) state of the active output with this device name as the machine has it now:
// the world's, changed by DisplayConfigSetDeviceInfo until the next SetWorld. Nothing for a name that no
// active output has.
std::optional<bool> DisplayHdrEnabled(std::string_view device_name);

// The session of the user the calling thread impersonates (ImpersonateLoggedOnUser until RevertToSelf), or
// nothing when it acts as this process. The process's own token belongs to session 0.
std::optional<DWORD> ThreadImpersonationSession();

// The priority SetThreadPriority last gave the calling thread (THREAD_PRIORITY_NORMAL at first).
int ThreadPriority();

// Processes simulated inside this one, for a test that plays several programs using one driver or object
// at once and one of them ending. Every handle belongs to one process: the simulated process the thread
// that created it (CreateFileW, CreateEventW, DuplicateHandle, ...) was acting as, else this process
// itself, which nothing here ends.
using SimulatedProcessId = std::uint32_t;
// A new simulated process, owning no handle yet. Ids are never 0 and never reused.
SimulatedProcessId StartSimulatedProcess();

// While it lives, the calling thread acts as `process`: the handles it creates belong to that process.
// Scopes nest; the thread acts as whatever it acted as before once the scope ends.
class ActingAsProcess {
 public:
  explicit ActingAsProcess(SimulatedProcessId process);
  ~ActingAsProcess();
  ActingAsProcess(const ActingAsProcess&) = delete;
  ActingAsProcess& operator=(const ActingAsProcess&) = delete;

 private:
  SimulatedProcessId previous_;
};

// The simulated process a handle belongs to; 0 for this process's own handles and for values that are
// no handle.
SimulatedProcessId HandleOwner(HANDLE handle);

// Ends the simulated process the way Windows runs a process down once its threads are gone: the I/O
// still pending on its handles is cancelled first (a queue lets a request go, a driver's cancel routine
// runs), then each of its handles is closed as CloseHandle would close it (a device file's last handle
// brings the driver's cleanup, and its close once its requests are done). The caller must no longer use
// those handles, nor act as the process afterwards. Returns how many handles were closed.
std::size_t EndSimulatedProcess(SimulatedProcessId process);

}  // namespace winsim
