#include "named_pipe_objects.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <thread>
#include <vector>

#include "last_error.h"
#include "shared_objects.h"
#include "text.h"

namespace winsim::detail {
namespace {

// The request byte: what the client wants of the connection.
constexpr char kWantsRead = 1;
constexpr char kWantsWrite = 2;
constexpr char kProbe = 4;
// The answer byte.
constexpr char kAccepted = 'A';
constexpr char kBusy = 'B';
constexpr char kDenied = 'D';

// A client that connected but sends no request within this long is dropped, so that the accepting thread
// cannot hang on it.
constexpr int kRequestTimeoutSeconds = 2;

constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\";

char16_t lower_ascii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool fill_address(const std::string& address, sockaddr_un& socket_address, socklen_t& length) {
  socket_address = sockaddr_un{};
  socket_address.sun_family = AF_UNIX;
  // An abstract name: a leading NUL, then the name's bytes without a terminator.
  if (address.size() + 1 > sizeof socket_address.sun_path) return false;
  std::memcpy(socket_address.sun_path + 1, address.data(), address.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
  return true;
}

int new_socket() {
  return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

void set_receive_timeout(int fd, int seconds) {
  timeval timeout{.tv_sec = seconds, .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

bool send_byte(int fd, char byte) {
  return send(fd, &byte, 1, MSG_NOSIGNAL) == 1;
}

bool receive_byte(int fd, char& byte) {
  ssize_t count;
  do {
    count = recv(fd, &byte, 1, 0);
  } while (count < 0 && errno == EINTR);
  return count == 1;
}

bool peer_gone(int fd) {
  pollfd watched{.fd = fd, .events = POLLRDHUP, .revents = 0};
  return poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP)) != 0;
}

DWORD error_from_socket_errno(int error) {
  return error == ECONNRESET || error == ENOTCONN ? ERROR_BROKEN_PIPE : win32_error_from_errno(error);
}

}  // namespace

// One name this process serves: its listening socket, the thread that accepts on it and its instances.
class PipeName {
 public:
  PipeName(std::string address, int listen_fd, DWORD open_mode, DWORD max_instances,
           std::vector<std::uint8_t> security)
      : address_(std::move(address)),
        listen_fd_(listen_fd),
        open_mode_(open_mode),
        max_instances_(max_instances),
        security_(std::move(security)) {
    acceptor_ = std::thread([this] { accept_clients(); });
  }
  ~PipeName() {
    // Wakes the accepting thread out of accept.
    shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    close(listen_fd_);
  }

  const std::string& address() const { return address_; }
  DWORD open_mode() const { return open_mode_; }
  DWORD max_instances() const { return max_instances_; }
  // The first instance's security descriptor, which is the pipe's.
  const std::vector<std::uint8_t>& security() const { return security_; }
  std::mutex& mutex() { return mutex_; }
  std::vector<PipeInstance*>& instances() { return instances_; }

 private:
  void accept_clients() {
    while (true) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      auto client = std::make_shared<PipeConnection>(fd);
      set_receive_timeout(fd, kRequestTimeoutSeconds);
      char request = 0;
      if (!receive_byte(fd, request)) continue;
      set_receive_timeout(fd, 0);
      answer(client, request);
    }
  }

  void answer(const std::shared_ptr<PipeConnection>& client, char request) {
    // The client may read only from an outbound pipe and write only to an inbound one.
    const bool allowed = ((request & kWantsRead) == 0 || (open_mode_ & PIPE_ACCESS_OUTBOUND) != 0) &&
                         ((request & kWantsWrite) == 0 || (open_mode_ & PIPE_ACCESS_INBOUND) != 0);
    std::lock_guard lock(mutex_);
    if ((request & kProbe) != 0) {
      const bool any = std::any_of(instances_.begin(), instances_.end(),
                                   [](PipeInstance* instance) { return instance->listening(); });
      send_byte(client->fd(), any ? kAccepted : kBusy);
      return;
    }
    if (!allowed) {
      send_byte(client->fd(), kDenied);
      return;
    }
    for (PipeInstance* instance : instances_) {
      if (instance->offer(client)) return;
    }
    send_byte(client->fd(), kBusy);
  }

  const std::string address_;
  const int listen_fd_;
  const DWORD open_mode_;
  const DWORD max_instances_;
  const std::vector<std::uint8_t> security_;
  std::mutex mutex_;
  std::vector<PipeInstance*> instances_;
  std::thread acceptor_;
};

namespace {

// The names this process serves. Never destroyed, as the handle table's own state.
std::mutex& registry_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<std::string, std::weak_ptr<PipeName>>& registry() {
  static auto* names = new std::map<std::string, std::weak_ptr<PipeName>>;
  return *names;
}

}  // namespace

PipeConnection::~PipeConnection() {
  close(fd_);
}

BOOL read_connection(int fd, void* buffer, DWORD size, DWORD& got) {
  ssize_t count;
  do {
    count = recv(fd, buffer, size, 0);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return fail_with(error_from_socket_errno(errno));
  if (count == 0 && size > 0) return fail_with(ERROR_BROKEN_PIPE);
  got = static_cast<DWORD>(count);
  return TRUE;
}

BOOL PendingReads::read(int fd, void* buffer, DWORD size, DWORD& got) {
  // A read of nothing does not wait, so there is nothing to cancel.
  if (size == 0) return read_connection(fd, buffer, size, got);
  Pending self{.wake_fd = eventfd(0, EFD_CLOEXEC)};
  if (self.wake_fd < 0) return fail_with_errno(errno);
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(&self);
  }
  BOOL result = FALSE;
  for (;;) {
    pollfd watched[2] = {{.fd = fd, .events = POLLIN, .revents = 0},
                         {.fd = self.wake_fd, .events = POLLIN, .revents = 0}};
    const int ready = poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    const int poll_error = errno;
    bool cancelled;
    {
      std::lock_guard lock(mutex_);
      cancelled = self.cancelled;
    }
    if (cancelled) {
      result = fail_with(ERROR_OPERATION_ABORTED);
    } else if (ready < 0) {
      result = fail_with_errno(poll_error);
    } else {
      // Data, the peer's end or an error: recv reports each without waiting.
      result = read_connection(fd, buffer, size, got);
    }
    break;
  }
  {
    std::lock_guard lock(mutex_);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), &self), pending_.end());
  }
  close(self.wake_fd);
  return result;
}

BOOL PendingReads::cancel() {
  std::lock_guard lock(mutex_);
  if (pending_.empty()) return fail_with(ERROR_NOT_FOUND);
  for (Pending* pending : pending_) {
    pending->cancelled = true;
    const std::uint64_t one = 1;
    // An eventfd write of 1 cannot fail short of overflowing its counter, which one cancel never does.
    static_cast<void>(::write(pending->wake_fd, &one, sizeof one));
  }
  return TRUE;
}

BOOL write_connection(int fd, const void* buffer, DWORD size, DWORD& put) {
  ssize_t count;
  do {
    count = send(fd, buffer, size, MSG_NOSIGNAL);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return fail_with(errno == ECONNRESET ? ERROR_NO_DATA : win32_error_from_errno(errno));
  put = static_cast<DWORD>(count);
  return TRUE;
}

PipeInstance::PipeInstance(std::shared_ptr<PipeName> name, DWORD open_mode)
    : name_(std::move(name)), open_mode_(open_mode) {}

PipeInstance::~PipeInstance() {
  // The name goes with its last instance; holding the registry's lock meanwhile keeps a new instance of
  // the same name from binding before the old socket is closed.
  std::lock_guard registry_lock(registry_mutex());
  {
    std::lock_guard lock(name_->mutex());
    auto& instances = name_->instances();
    instances.erase(std::remove(instances.begin(), instances.end(), this), instances.end());
  }
  if (connection_) shutdown(connection_->fd(), SHUT_RDWR);
  if (name_.use_count() == 1) registry().erase(name_->address());
  name_.reset();
}

std::shared_ptr<PipeConnection> PipeInstance::connection_or_fail(DWORD needed_access) {
  if ((open_mode_ & needed_access) == 0) {
    fail_with(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  switch (state_) {
    case State::Listening:
      fail_with(ERROR_PIPE_LISTENING);
      return nullptr;
    case State::Disconnected:
      fail_with(ERROR_PIPE_NOT_CONNECTED);
      return nullptr;
    case State::Connected:
      break;
  }
  return connection_;
}

BOOL PipeInstance::read(int, void* buffer, DWORD size, DWORD& got) {
  const auto connection = connection_or_fail(PIPE_ACCESS_INBOUND);
  return connection ? reads_.read(connection->fd(), buffer, size, got) : FALSE;
}

BOOL PipeInstance::write(int, const void* buffer, DWORD size, DWORD& put) {
  const auto connection = connection_or_fail(PIPE_ACCESS_OUTBOUND);
  return connection ? write_connection(connection->fd(), buffer, size, put) : FALSE;
}

BOOL PipeInstance::connect() {
  std::unique_lock lock(mutex_);
  // A client that came and went before the call leaves the instance to be disconnected first.
  if (state_ == State::Connected)
    return fail_with(peer_gone(connection_->fd()) ? ERROR_NO_DATA : ERROR_PIPE_CONNECTED);
  state_ = State::Listening;
  connected_.wait(lock, [&] { return state_ == State::Connected; });
  return TRUE;
}

BOOL PipeInstance::disconnect() {
  std::lock_guard lock(mutex_);
  // Shut down rather than only dropped: a read blocked in another thread returns, and the client sees
  // the end at once even while that read still holds the connection.
  if (connection_) shutdown(connection_->fd(), SHUT_RDWR);
  connection_.reset();
  state_ = State::Disconnected;
  return TRUE;
}

bool PipeInstance::offer(const std::shared_ptr<PipeConnection>& client) {
  std::lock_guard lock(mutex_);
  // The answer goes out under the instance's lock: the client's CreateFileW returns only once the
  // instance is connected, and no pipe data can precede the answer.
  if (state_ != State::Listening || !send_byte(client->fd(), kAccepted)) return false;
  connection_ = client;
  state_ = State::Connected;
  connected_.notify_all();
  return true;
}

bool PipeInstance::listening() {
  std::lock_guard lock(mutex_);
  return state_ == State::Listening;
}

BOOL PipeClient::read(int fd, void* buffer, DWORD size, DWORD& got) {
  if ((access_ & GENERIC_READ) == 0) return fail_with(ERROR_ACCESS_DENIED);
  return reads_.read(fd, buffer, size, got);
}

BOOL PipeClient::write(int fd, const void* buffer, DWORD size, DWORD& put) {
  if ((access_ & GENERIC_WRITE) == 0) return fail_with(ERROR_ACCESS_DENIED);
  return write_connection(fd, buffer, size, put);
}

std::string pipe_address(LPCWSTR name) {
  if (name == nullptr) return {};
  std::u16string wide(name);
  if (wide.size() <= kPipePrefix.size()) return {};
  std::transform(wide.begin(), wide.end(), wide.begin(), lower_ascii);
  if (std::u16string_view(wide).substr(0, kPipePrefix.size()) != kPipePrefix) return {};
  std::string utf8;
  if (!utf16_to_utf8(std::u16string_view(wide).substr(kPipePrefix.size()), utf8)) return {};
  std::string address = namespaced_object_name("Pipe", utf8);
  // Socket names are short; a long one is kept apart from the others by a hash of it.
  constexpr std::size_t kLongest = sizeof(sockaddr_un::sun_path) - 1;
  if (address.size() > kLongest) {
    const std::string hash = std::to_string(std::hash<std::string>{}(address));
    address = address.substr(0, kLongest - hash.size() - 1) + "#" + hash;
  }
  return address;
}

namespace {

// The name's new instance, or null with the last error set; the registry's lock is held.
std::shared_ptr<PipeInstance> add_instance(const std::string& address, DWORD open_mode, DWORD max_instances,
                                           const std::vector<std::uint8_t>& security) {
  std::shared_ptr<PipeName> name;
  if (const auto found = registry().find(address); found != registry().end()) name = found->second.lock();
  if (name) {
    // The direction is the pipe's, fixed by its first instance.
    if ((open_mode & FILE_FLAG_FIRST_PIPE_INSTANCE) != 0 ||
        (open_mode & PIPE_ACCESS_DUPLEX) != name->open_mode()) {
      fail_with(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  } else {
    sockaddr_un socket_address{};
    socklen_t length = 0;
    const int listen_fd = new_socket();
    if (listen_fd < 0) {
      fail_with_errno(errno);
      return nullptr;
    }
    if (!fill_address(address, socket_address, length) ||
        bind(listen_fd, reinterpret_cast<const sockaddr*>(&socket_address), length) != 0 ||
        listen(listen_fd, SOMAXCONN) != 0) {
      // Taken: another process serves the name, which the stand-in does not share.
      const DWORD error = errno == EADDRINUSE ? ERROR_ACCESS_DENIED : win32_error_from_errno(errno);
      close(listen_fd);
      fail_with(error);
      return nullptr;
    }
    name = std::make_shared<PipeName>(address, listen_fd, open_mode & PIPE_ACCESS_DUPLEX, max_instances,
                                      security);
    registry()[address] = name;
  }
  std::lock_guard lock(name->mutex());
  if (name->instances().size() >= name->max_instances()) {
    fail_with(ERROR_PIPE_BUSY);
    return nullptr;
  }
  auto instance = std::make_shared<PipeInstance>(name, open_mode & PIPE_ACCESS_DUPLEX);
  name->instances().push_back(instance.get());
  return instance;
}

}  // namespace

HANDLE create_pipe_instance(const std::string& address, DWORD open_mode, DWORD max_instances,
                            const std::vector<std::uint8_t>& security) {
  // The handle's own descriptor; the connection comes and goes under it.
  const int fd = new_socket();
  if (fd < 0) {
    fail_with_errno(errno);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<PipeInstance> instance;
  {
    std::lock_guard registry_lock(registry_mutex());
    instance = add_instance(address, open_mode, max_instances, security);
  }
  if (!instance) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  // Outside the registry's lock: closing a handle destroys instances under the table's lock, which then
  // takes the registry's.
  return HandleTable::instance().add(fd, std::move(instance));
}

std::optional<std::vector<std::uint8_t>> served_pipe_security(const std::string& address) {
  std::lock_guard registry_lock(registry_mutex());
  const auto found = registry().find(address);
  if (found == registry().end()) return std::nullopt;
  const auto name = found->second.lock();
  if (!name) return std::nullopt;
  return name->security();
}

PipeAnswer request_pipe(const std::string& address, DWORD access, bool probe_only, int& fd) {
  fd = -1;
  sockaddr_un socket_address{};
  socklen_t length = 0;
  if (!fill_address(address, socket_address, length)) return PipeAnswer::NotFound;
  const int client = new_socket();
  if (client < 0) return PipeAnswer::NotFound;
  int result;
  do {
    result = ::connect(client, reinterpret_cast<const sockaddr*>(&socket_address), length);
  } while (result != 0 && errno == EINTR);
  char request = probe_only ? kProbe : 0;
  if ((access & GENERIC_READ) != 0) request |= kWantsRead;
  if ((access & GENERIC_WRITE) != 0) request |= kWantsWrite;
  char answer = 0;
  // A server that went away in between is no server.
  if (result != 0 || !send_byte(client, request) || !receive_byte(client, answer)) {
    close(client);
    return PipeAnswer::NotFound;
  }
  if (answer == kAccepted && !probe_only) {
    fd = client;
    return PipeAnswer::Accepted;
  }
  close(client);
  return answer == kAccepted ? PipeAnswer::Accepted
         : answer == kDenied ? PipeAnswer::Denied
                             : PipeAnswer::Busy;
}

}  // namespace winsim::detail
