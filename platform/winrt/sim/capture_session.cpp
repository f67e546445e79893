#include "capture_session.h"

#include <chrono>
#include <utility>
#include <vector>

#include "platform/sim/call_script.h"
#include "platform/sim/scripted_hresult.h"
#include "platform/sim/winrt_control.h"
#include "screen.h"

namespace winsim {
namespace {

// How often a paused screen looks again whether it runs.
constexpr std::chrono::milliseconds kPausedPoll{5};

// The started sessions, for AdvanceScreen.
std::mutex g_started_mutex;
std::vector<StandInCaptureSession*> g_started;

void unregister(StandInCaptureSession* session) {
  std::lock_guard lock(g_started_mutex);
  std::erase(g_started, session);
}

}  // namespace

StandInCaptureSession::StandInCaptureSession(std::shared_ptr<FrameBuffers> buffers, double refresh_hz)
    : buffers_(std::move(buffers)), refresh_hz_(refresh_hz) {}

StandInCaptureSession::~StandInCaptureSession() {
  Close();
}

HRESULT StandInCaptureSession::StartCapture() {
  if (const HRESULT hr = detail::ScriptedHResult("IGraphicsCaptureSession::StartCapture", TargetOf(this));
      FAILED(hr))
    return hr;
  std::lock_guard lock(mutex_);
  if (closed_ || buffers_->closed()) return RO_E_CLOSED;
  // Starting twice is a mistake of the caller that Windows reports this way.
  if (started_) return E_ILLEGAL_METHOD_CALL;
  started_ = true;
  screen_ = std::thread([this] { RunScreen(); });
  std::lock_guard started(g_started_mutex);
  g_started.push_back(this);
  return S_OK;
}

void StandInCaptureSession::ShowNextPicture() {
  buffers_->Present(pictures_.fetch_add(1, std::memory_order_acq_rel) + 1);
}

void StandInCaptureSession::RunScreen() {
  std::unique_lock lock(mutex_);
  auto next = std::chrono::steady_clock::now();
  while (!closed_) {
    const auto period = detail::ScreenPeriod(refresh_hz_);
    next += period.value_or(kPausedPoll);
    const auto now = std::chrono::steady_clock::now();
    // A screen that fell behind (a busy machine, a long pause) goes on from now rather than catching up.
    if (next < now) next = now;
    if (stop_requested_.wait_until(lock, next, [this] { return closed_; })) break;
    if (!detail::ScreenPeriod(refresh_hz_)) continue;
    lock.unlock();
    ShowNextPicture();
    lock.lock();
  }
}

HRESULT StandInCaptureSession::Close() {
  unregister(this);
  std::thread screen;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    screen = std::move(screen_);
  }
  stop_requested_.notify_all();
  if (screen.joinable()) screen.join();
  return S_OK;
}

namespace {

template <class T>
HRESULT read(std::mutex& mutex, const T& field, T* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard lock(mutex);
  *value = field;
  return S_OK;
}

template <class T>
HRESULT write(std::mutex& mutex, T& field, T value) {
  std::lock_guard lock(mutex);
  field = value;
  return S_OK;
}

}  // namespace

HRESULT StandInCaptureSession::get_IsCursorCaptureEnabled(boolean* value) {
  return read(mutex_, cursor_, value);
}
HRESULT StandInCaptureSession::put_IsCursorCaptureEnabled(boolean value) {
  return write(mutex_, cursor_, value);
}
HRESULT StandInCaptureSession::get_IsBorderRequired(boolean* value) {
  return read(mutex_, border_, value);
}
HRESULT StandInCaptureSession::put_IsBorderRequired(boolean value) {
  return write(mutex_, border_, value);
}
HRESULT StandInCaptureSession::get_MinUpdateInterval(ABI::Windows::Foundation::TimeSpan* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard lock(mutex_);
  *value = min_update_interval_;
  return S_OK;
}
HRESULT StandInCaptureSession::put_MinUpdateInterval(ABI::Windows::Foundation::TimeSpan value) {
  if (value.Duration < 0) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  min_update_interval_ = value;
  return S_OK;
}
HRESULT StandInCaptureSession::get_IncludeSecondaryWindows(boolean* value) {
  return read(mutex_, secondary_windows_, value);
}
HRESULT StandInCaptureSession::put_IncludeSecondaryWindows(boolean value) {
  return write(mutex_, secondary_windows_, value);
}

}  // namespace winsim

void winsim::AdvanceScreen(unsigned pictures) {
  std::lock_guard lock(g_started_mutex);
  for (unsigned i = 0; i < pictures; ++i) {
    for (StandInCaptureSession* session : g_started) session->ShowNextPicture();
  }
}
