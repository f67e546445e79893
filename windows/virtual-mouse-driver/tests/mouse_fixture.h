#pragma once

// Starts QuorvMouse under the stand-in HID class driver, as installing the device does, and reads back
// what the driver wrote to the debugger.

#include <gtest/gtest.h>
#include <platform/sim/call_script.h>
#include <platform/sim/debug_output.h>
#include <platform/sim/umdf_control.h>
#include <platform/sim/umdf_hid_class_driver.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"

namespace mouse_test {

inline constexpr std::u16string_view kService = u"QuorvMouse";
inline constexpr std::u16string_view kHardwareId = u"ROOT\\QuorvMouse";

inline winsim::umdf::HidMinidriver LinkedMouse() {
  return {std::u16string(kService), DriverEntry, {}, {std::u16string(kHardwareId)}};
}

// Waits for something another thread makes true; false if it never happens in a long time.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::vector<UCHAR> Utf16Bytes(std::u16string_view text) {
  std::vector<UCHAR> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<UCHAR>(unit & 0xFF));
    bytes.push_back(static_cast<UCHAR>(unit >> 8));
  }
  return bytes;
}

// A get-string request's input: string ID in the low 16 bits, language in the high ones.
inline std::vector<UCHAR> StringRequest(USHORT id, USHORT language = 0x0409) {
  return {static_cast<UCHAR>(id), static_cast<UCHAR>(id >> 8), static_cast<UCHAR>(language),
          static_cast<UCHAR>(language >> 8)};
}

// The message of each log line the driver wrote, without its time stamp and line end.
inline std::vector<std::u16string> LoggedMessages() {
  std::vector<std::u16string> messages;
  for (const auto& line : winsim::DebugOutput()) {
    const size_t start = line.find(u"] ");
    const size_t end = line.rfind(u"\r\n");
    if (start == std::u16string::npos || end == std::u16string::npos || end < start) {
      messages.push_back(line);
    } else {
      messages.push_back(line.substr(start + 2, end - start - 2));
    }
  }
  return messages;
}

class MouseTest : public testing::Test {
 protected:
  void SetUp() override {
    winsim::ClearDebugOutput();
    class_driver_ = std::make_unique<winsim::umdf::HidClassDriver>(LinkedMouse());
  }
  void TearDown() override {
    class_driver_.reset();
    winsim::ClearCallScripts();
  }

  void StartMouse() { ASSERT_EQ(class_driver_->Start(), STATUS_SUCCESS); }

  winsim::umdf::HidIoResult Call(ULONG code, const std::vector<UCHAR>& input, size_t output_length) {
    return class_driver_->Call(code, input, output_length);
  }

  std::unique_ptr<winsim::umdf::HidClassDriver> class_driver_;
};

}  // namespace mouse_test
