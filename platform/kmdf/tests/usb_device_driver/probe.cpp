// The tests' view of the USB device driver.

#include <deque>
#include <mutex>
#include <utility>

#include "driver.h"

namespace usbdev_probe {
namespace {

// One mutex guards every field. No function here holds it while calling another that locks it,
// since std::mutex cannot be locked twice by one thread.
struct State {
  std::mutex mutex;
  WDFDEVICE device = nullptr;
  std::deque<std::vector<UCHAR>> messages;
  std::vector<std::vector<UCHAR>> out;
  SeenRequest seen;
};

// Created on first use and shared by all tests; Reset clears it between them.
State& state() {
  static State instance;
  return instance;
}

}  // namespace

WDFDEVICE Device() {
  std::lock_guard lock(state().mutex);
  return state().device;
}

void SetDevice(WDFDEVICE device) {
  std::lock_guard lock(state().mutex);
  state().device = device;
}

void QueueMessage(std::vector<UCHAR> message) {
  {
    std::lock_guard lock(state().mutex);
    state().messages.push_back(std::move(message));
  }
  // The lock is released first because Device, and UsbDevDeliver through TakeMessage, lock the
  // same mutex. Without a device the message just waits for the first parked read.
  if (WDFDEVICE device = Device(); device != nullptr) UsbDevDeliver(device);
}

bool TakeMessage(std::vector<UCHAR>& message) {
  std::lock_guard lock(state().mutex);
  if (state().messages.empty()) return false;
  message = std::move(state().messages.front());
  state().messages.pop_front();
  return true;
}

void ReturnMessage(std::vector<UCHAR> message) {
  std::lock_guard lock(state().mutex);
  // Pushed to the front, so the message keeps its place ahead of any queued after it.
  state().messages.push_front(std::move(message));
}

void RecordOut(std::vector<UCHAR> bytes) {
  std::lock_guard lock(state().mutex);
  state().out.push_back(std::move(bytes));
}

std::vector<std::vector<UCHAR>> TakeOut() {
  std::lock_guard lock(state().mutex);
  // Returns the records and leaves an empty list in one locked step, so no OUT transfer is lost or
  // reported twice.
  return std::exchange(state().out, {});
}

void RecordSeen(const SeenRequest& seen) {
  std::lock_guard lock(state().mutex);
  state().seen = seen;
}

SeenRequest LastSeen() {
  std::lock_guard lock(state().mutex);
  return state().seen;
}

void Reset() {
  std::lock_guard lock(state().mutex);
  state().messages.clear();
  state().out.clear();
  state().seen = {};
  // Clearing the device makes QueueMessage only store messages until a new device is added.
  state().device = nullptr;
}

}  // namespace usbdev_probe
