#pragma once

// The stand-in's named pipes. Every name a process serves is a Unix socket in the abstract namespace,
// called after the pipe's name through namespaced_object_name, so that every process of the same user and
// object namespace finds it and a process that ends leaves nothing behind. One thread per served name
// accepts clients and gives each to an instance that listens, or tells it that all instances are busy:
// a client connects, sends one request byte and reads one answer byte before any pipe data flows.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "handle_table.h"
#include "platform/win32.h"

namespace winsim::detail {

class PipeName;

// One end of an established connection; the descriptor closes with the last user of it.
class PipeConnection {
 public:
  explicit PipeConnection(int fd) : fd_(fd) {}
  ~PipeConnection();
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Byte-stream reads and writes on a connection as a Windows pipe reports them: the peer gone is
// ERROR_BROKEN_PIPE for a read and ERROR_NO_DATA for a write; a read returns what has arrived.
BOOL read_connection(int fd, void* buffer, DWORD size, DWORD& got);
BOOL write_connection(int fd, const void* buffer, DWORD size, DWORD& put);

// The synchronous reads blocked on one end of a pipe. Windows ends such a read when another thread calls
// CancelIoEx on the handle: the read fails with ERROR_OPERATION_ABORTED and the pipe stays usable. Each
// read therefore waits for data together with a wake descriptor of its own, which a cancel sets.
class PendingReads {
 public:
  // As read_connection, but cancellable while it waits for the first byte.
  BOOL read(int fd, void* buffer, DWORD size, DWORD& got);
  // Ends every read pending now; FALSE with ERROR_NOT_FOUND when none is.
  BOOL cancel();

 private:
  struct Pending {
    int wake_fd;
    bool cancelled = false;  // guarded by mutex_
  };
  std::mutex mutex_;
  std::vector<Pending*> pending_;
};

// A server's instance. Its handles are descriptors of their own (the connection comes and goes under
// them), so every handle to the instance sees its current client.
class PipeInstance final : public KernelObject {
 public:
  enum class State { Listening, Connected, Disconnected };

  PipeInstance(std::shared_ptr<PipeName> name, DWORD open_mode);
  ~PipeInstance() override;

  HandleKind kind() const override { return HandleKind::NamedPipe; }
  BOOL read(int fd, void* buffer, DWORD size, DWORD& got) override;
  BOOL write(int fd, const void* buffer, DWORD size, DWORD& put) override;
  BOOL cancel_io(int) override { return reads_.cancel(); }
  WaitSource wait_source(int) const override { return WaitSource{.always_signalled = true}; }

  BOOL connect();
  BOOL disconnect();

  // For the name's accepting thread, with the name's lock held: takes the client, and tells it so, when
  // listening.
  bool offer(const std::shared_ptr<PipeConnection>& client);
  bool listening();

 private:
  // The connection when there is one, else null with the last error set as Windows reports it.
  std::shared_ptr<PipeConnection> connection_or_fail(DWORD needed_access);

  std::shared_ptr<PipeName> name_;
  const DWORD open_mode_;
  std::mutex mutex_;
  std::condition_variable connected_;
  State state_ = State::Listening;
  std::shared_ptr<PipeConnection> connection_;
  PendingReads reads_;
};

// A client's end, whose handle is its connection's descriptor.
class PipeClient final : public KernelObject {
 public:
  explicit PipeClient(DWORD access) : access_(access) {}
  HandleKind kind() const override { return HandleKind::NamedPipe; }
  BOOL read(int fd, void* buffer, DWORD size, DWORD& got) override;
  BOOL write(int fd, const void* buffer, DWORD size, DWORD& put) override;
  BOOL cancel_io(int) override { return reads_.cancel(); }
  WaitSource wait_source(int) const override { return WaitSource{.always_signalled = true}; }

 private:
  const DWORD access_;
  PendingReads reads_;
};

// The socket address of a pipe name ("\\.\pipe\NAME", case-insensitive); empty when the name is none.
std::string pipe_address(LPCWSTR name);

// Makes an instance of the pipe at `address` served by this process, or INVALID_HANDLE_VALUE with the
// last error set. The first instance's security descriptor (no bytes for none) is the pipe's.
HANDLE create_pipe_instance(const std::string& address, DWORD open_mode, DWORD max_instances,
                            const std::vector<std::uint8_t>& security);

// The security descriptor of the pipe at `address` when this process serves it.
std::optional<std::vector<std::uint8_t>> served_pipe_security(const std::string& address);

enum class PipeAnswer { Accepted, Busy, Denied, NotFound };
// Connects to the pipe at `address` as a client with GENERIC_READ and GENERIC_WRITE bits of `access`,
// or, when `probe_only`, only asks whether an instance listens. `fd` is the connection when accepted.
PipeAnswer request_pipe(const std::string& address, DWORD access, bool probe_only, int& fd);

}  // namespace winsim::detail
