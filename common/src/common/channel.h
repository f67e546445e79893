#pragma once

// A multi-producer, single-consumer channel. Senders are copyable (a copy is one more sender); the
// channel closes for the receiver when the last sender is gone, and the receiver still gets everything
// queued before it sees the close. Dropping the receiver closes the channel for senders and drops what
// is queued.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorv {

enum class TrySendStatus { Full, Closed };

template <class T>
struct TrySendError {
  TrySendStatus status;
  T value;  // handed back: nothing is lost when a send does not happen
};

enum class TryRecvStatus { Empty, Closed };

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::optional<std::size_t> cap) : capacity(cap) {}

  bool full() const { return capacity && queue.size() >= *capacity; }

  std::mutex mutex;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::deque<T> queue;
  const std::optional<std::size_t> capacity;  // absent: unbounded
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Blocks while a bounded channel is full. Returns the value back when the receiver is gone.
  std::optional<T> send(T value) {
    std::unique_lock lock(state_->mutex);
    state_->not_full.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
    if (!state_->receiver_alive) return std::optional<T>(std::move(value));
    state_->queue.push_back(std::move(value));
    lock.unlock();
    state_->not_empty.notify_one();
    return std::nullopt;
  }

  // Never blocks; tells a full channel from a closed one.
  std::optional<TrySendError<T>> try_send(T value) {
    std::unique_lock lock(state_->mutex);
    if (!state_->receiver_alive) return TrySendError<T>{TrySendStatus::Closed, std::move(value)};
    if (state_->full()) return TrySendError<T>{TrySendStatus::Full, std::move(value)};
    state_->queue.push_back(std::move(value));
    lock.unlock();
    state_->not_empty.notify_one();
    return std::nullopt;
  }

  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  void release() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->not_empty.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // Blocks until a value arrives; nullopt once every sender is gone and the queue is drained.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->not_empty.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    if (state_->queue.empty()) return std::nullopt;
    return pop(lock);
  }

  // Never blocks: a value, or whether the channel is merely empty or closed for good.
  std::optional<T> try_recv(TryRecvStatus* status = nullptr) {
    std::unique_lock lock(state_->mutex);
    if (state_->queue.empty()) {
      if (status) *status = state_->senders == 0 ? TryRecvStatus::Closed : TryRecvStatus::Empty;
      return std::nullopt;
    }
    return pop(lock);
  }

 private:
  T pop(std::unique_lock<std::mutex>& lock) {
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    lock.unlock();
    state_->not_full.notify_one();
    return value;
  }

  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_->not_full.notify_all();
    state_.reset();
    // `dropped` is destroyed here, outside the lock: its elements may own senders of other channels.
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> make_unbounded_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>(std::nullopt);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quorv
