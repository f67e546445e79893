/*
 * Runs one virtual device from start to removal. run_hid_session opens the control device, and
 * set_up configures, describes, creates and starts it, then waits until Windows' HID class lists
 * one of its collections. Session then keeps two get-operation requests pending in the driver,
 * sends the script's reports when they are due and answers each operation from the rules until a
 * finish condition holds. The requests are then cancelled before the handle is closed, which
 * removes the device, and the counts are printed.
 */
#include "hid_session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

#include "device_interfaces.h"
#include "hid_bytes.h"
#include "hid_device.h"

namespace quorv::host {
namespace {

using Clock = std::chrono::steady_clock;

// Requests kept waiting in the driver, so that the next operation finds one while the last is answered.
constexpr std::size_t kPendingRequests = 2;
// How long a wait for an operation lasts at most before the clock is looked at again.
constexpr std::uint64_t kLongestWaitMs = 100;

// GUID_DEVINTERFACE_HID: each top-level collection of a HID device that Windows' HID class started.
constexpr GUID kHidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// How long the host gives Plug and Play and the HID class to start the device after IOCTL_QUORV_HID_START,
// and how often it looks.
constexpr std::chrono::milliseconds kClassStartWait{3000};
// 150 looks at most within the 3000 ms wait.
constexpr DWORD kClassStartPollMs = 20;

// 0 prints as "ok"; 0xC00000BB prints as "status 0xC00000BB", which needs 18 of the 24 bytes.
std::string status_text(std::int32_t status) {
  if (status == 0) return "ok";
  char text[24];
  std::snprintf(text, sizeof(text), "status 0x%08X", static_cast<unsigned>(status));
  return text;
}

// The leading space lets callers append it straight after the rest of a line.
std::string bracketed(const std::vector<std::uint8_t>& bytes) {
  return " [" + hex_text(bytes) + "]";
}

// Holds references to the options and the parsed run, so both must outlive it; it owns the control
// device until close().
class Session {
 public:
  Session(const HidOptions& options, const HidDeviceRun& run, HidControlDevice device, std::FILE* out,
          std::FILE* err)
      : options_(options), run_(run), device_(std::move(device)), out_(out), err_(err) {}

  // Both requests go to the driver before the clock starts. Each turn sends the reports now due,
  // flushes stdout, stops if finished, waits on both events, then asks every request for its
  // result. Each answered request is handled and sent again at once, so two stay pending. A
  // failing result or send ends the run with that error; a failing answer or report only prints to
  // stderr.
  std::expected<void, Error> run(std::array<HidOperationRequest, kPendingRequests>& requests) {
    for (HidOperationRequest& request : requests) {
      if (auto sent = request.send(device_.get()); !sent) return sent;
    }
    // Script times count from here, after the device started and both requests are pending.
    const auto start = Clock::now();
    while (true) {
      const auto elapsed = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
      send_due_reports(elapsed);
      std::fflush(out_);
      if (finished(elapsed)) return {};
      HANDLE events[kPendingRequests];
      for (std::size_t i = 0; i < kPendingRequests; ++i) events[i] = requests[i].event();
      // The wait's result is not looked at: every request is asked for its result anyway, so a
      // timeout just leads to the next turn.
      WaitForMultipleObjects(static_cast<DWORD>(kPendingRequests), events, FALSE, wait_ms(elapsed));
      for (HidOperationRequest& request : requests) {
        auto operation = request.result(device_.get());
        if (!operation) return std::unexpected(operation.error());
        // Still pending; nothing to answer.
        if (!*operation) continue;
        answer(**operation);
        if (auto sent = request.send(device_.get()); !sent) return sent;
      }
    }
  }

  std::size_t sent() const { return sent_; }
  std::size_t answered() const { return answered_; }
  HidControlDevice& device() { return device_; }

 private:
  bool on_demand() const { return (options_.operations & kHidInputOnDemand) != 0; }

  // On demand a report waits for Windows to be ready for it.
  bool next_report_can_go() const { return next_ < run_.reports.size() && (!on_demand() || ready_ > 0); }

  // Sends, in order, every report whose time has come. On demand each one uses up a ready
  // notification and goes out by completing operation id 0 with status 0 and the report as data. A
  // failed delivery is printed, not counted and not retried, and its notification is used up all
  // the same.
  void send_due_reports(std::uint64_t elapsed) {
    while (next_report_can_go() && run_.reports[next_].at_ms <= elapsed) {
      const HidInputEvent& event = run_.reports[next_++];
      auto delivered =
          on_demand() ? device_.complete_with_data(0, 0, event.report) : device_.write_report(event.report);
      if (on_demand()) --ready_;
      if (!delivered) {
        std::fprintf(err_, "input at %llums: %s\n", static_cast<unsigned long long>(event.at_ms),
                     delivered.error().chain().c_str());
        continue;
      }
      ++sent_;
      std::fprintf(out_, "input at %llums%s\n", static_cast<unsigned long long>(event.at_ms),
                   bracketed(event.report).c_str());
    }
  }

  // The duration ends the run first. Otherwise the run needs a goal (a script, --answers or the
  // demo) and ends once every report is out and enough operations are answered. With --answers 3
  // and no script, for example, it ends at the third answer. Reports held back for lack of ready
  // notifications keep the script unfinished.
  bool finished(std::uint64_t elapsed) const {
    if (options_.duration_ms && elapsed >= *options_.duration_ms) return true;
    const bool has_goal = options_.script_path.has_value() || options_.answers.has_value() || options_.demo;
    const bool script_done = next_ == run_.reports.size();
    return has_goal && script_done && answered_ >= options_.answers.value_or(0);
  }

  // At most 100 ms, shorter when the duration or the next sendable report comes sooner. With the
  // next report due at 150 ms and 120 ms elapsed, the wait is 30 ms; a report already due gives 0.
  DWORD wait_ms(std::uint64_t elapsed) const {
    std::uint64_t wait = kLongestWaitMs;
    // finished() has already returned true once elapsed reaches the duration, so this subtraction
    // stays positive.
    if (options_.duration_ms) wait = std::min(wait, *options_.duration_ms - elapsed);
    if (next_report_can_go())
      wait = std::min(wait, run_.reports[next_].at_ms - std::min(elapsed, run_.reports[next_].at_ms));
    // The value is never above 100, so it fits.
    return static_cast<DWORD>(wait);
  }

  // A ready notification is only counted for the next reports; it is neither printed nor completed
  // here. A get is completed with the answer's bytes, the other types with the status alone, and
  // only a completion that succeeds counts as answered.
  void answer(const HidOperation& operation) {
    if (operation.ready_notification()) {
      ++ready_;
      return;
    }
    const bool gets = hid_operation_gets(operation.type);
    std::fprintf(out_, "operation 0x%08X %s report %u length %u%s\n", operation.id,
                 hid_operation_name(operation.type), operation.report_id, operation.length,
                 gets ? "" : bracketed(operation.payload).c_str());
    // The operation's length is the number of bytes a get asks for, which sizes the zero answer
    // when no rule matches.
    const HidAnswer reply = answer_for(run_.rules, operation.type, operation.report_id, operation.length);
    auto answered = gets ? device_.complete_with_data(operation.id, reply.status, reply.bytes)
                         : device_.complete(operation.id, reply.status);
    if (!answered) {
      std::fprintf(err_, "answer 0x%08X: %s\n", operation.id, answered.error().chain().c_str());
      return;
    }
    ++answered_;
    std::fprintf(out_, "answer 0x%08X %s%s\n", operation.id, status_text(reply.status).c_str(),
                 gets ? bracketed(reply.bytes).c_str() : "");
  }

  const HidOptions& options_;
  const HidDeviceRun& run_;
  HidControlDevice device_;
  std::FILE* out_;
  std::FILE* err_;
  // Index of the next script report to send; it equals the number of reports once the script is
  // done.
  std::size_t next_ = 0;
  std::size_t sent_ = 0;
  std::size_t answered_ = 0;
  // Ready-for-input notifications held for the next reports.
  std::size_t ready_ = 0;
};

// VHF answers the start once it has handed the device to Plug and Play; Windows' HID class starts the
// device afterwards, and fails the start when its parser refuses the report descriptor. Only a started
// device's collections appear among the HID interfaces, each path naming the vendor and product IDs.
std::expected<void, Error> wait_for_hid_class(const HidOptions& options) {
  // Builds for example "vid_1234&pid_5678" in lower case and looks for it in every present HID
  // interface path, lowered too so letter case does not matter. Paths that to_utf8 cannot convert
  // are skipped. The clock is checked only after a full scan, so a collection that appears just
  // before the limit is still found.
  char ids[32];
  std::snprintf(ids, sizeof(ids), "vid_%04x&pid_%04x", options.vendor_id, options.product_id);
  const auto give_up = Clock::now() + kClassStartWait;
  while (true) {
    auto paths = present_device_interfaces(kHidInterfaceClass);
    if (!paths) return std::unexpected(paths.error().context("looking for the device's HID collections"));
    for (const WideString& path : *paths) {
      auto text = to_utf8(path);
      if (!text) continue;
      std::transform(text->begin(), text->end(), text->begin(),
                     [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
      if (text->find(ids) != std::string::npos) return {};
    }
    if (Clock::now() >= give_up) break;
    Sleep(kClassStartPollMs);
  }
  char device[80];
  std::snprintf(device, sizeof(device), "device %04x:%04x failed to start", options.vendor_id,
                options.product_id);
  return std::unexpected(
      Error(std::string(device) + ": Windows' HID class shows none of its collections " +
            std::to_string(kClassStartWait.count()) +
            " ms after the start (a report descriptor that the HID parser refuses fails the "
            "device's start)"));
}

// The steps run in this order and the first failure is returned, skipping the rest; the class wait
// comes last because only a started device can show its collections.
std::expected<void, Error> set_up(HidControlDevice& device, const HidOptions& options,
                                  const HidDeviceRun& run) {
  if (auto done =
          device.configure(options.operations, options.vendor_id, options.product_id, options.version);
      !done)
    return done;
  if (auto done = device.set_report_descriptor(run.descriptor); !done) return done;
  if (auto done = device.create(); !done) return done;
  if (auto done = device.start(); !done) return done;
  return wait_for_hid_class(options);
}

}  // namespace

// Any failure while opening or setting up the device returns before a line is printed. Both
// requests are created before either result is checked.
std::expected<void, Error> run_hid_session(const HidOptions& options, const HidDeviceRun& run, std::FILE* out,
                                           std::FILE* err) {
  auto device = HidControlDevice::open();
  if (!device) return std::unexpected(device.error());
  if (auto ready = set_up(*device, options, run); !ready) return ready;
  std::fprintf(out, "device %04x:%04x version 0x%04x started\n", options.vendor_id, options.product_id,
               options.version);
  std::fflush(out);

  auto first = HidOperationRequest::make();
  auto second = HidOperationRequest::make();
  if (!first) return std::unexpected(first.error());
  if (!second) return std::unexpected(second.error());
  std::array<HidOperationRequest, kPendingRequests> requests{std::move(*first), std::move(*second)};
  Session session(options, run, std::move(*device), out, err);
  auto ran = session.run(requests);
  // The driver lets go of every request before the handle closes, which removes the device.
  for (HidOperationRequest& request : requests) request.cancel(session.device().get());
  // Closing after every request was cancelled removes the device.
  session.device().close();
  std::fprintf(out, "device removed\n");
  // "device removed" is printed on a failed run too, but the counts only when the run ended
  // without error.
  if (!ran) return ran;
  std::fprintf(out, "sent %zu input reports, answered %zu operations\n", session.sent(), session.answered());
  return {};
}

}  // namespace quorv::host
