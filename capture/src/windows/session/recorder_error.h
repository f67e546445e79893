#pragma once

#include <string>
#include <utility>

#include "common/error.h"

namespace quorv::capture {

// The errors of starting and stopping a capture session, each with its fixed message form.
class RecorderError {
 public:
  enum class Kind { WindowsApi, Generic, StartFailure, StopWithoutRecorder, NoProcess };

  static RecorderError windows_api(const Error& system_error) {
    return RecorderError(Kind::WindowsApi, "Windows API error: " + system_error.text());
  }
  static RecorderError generic(const std::string& text) {
    return RecorderError(Kind::Generic, "Generic error: " + text);
  }
  static RecorderError start_failure(const std::string& text) {
    return RecorderError(Kind::StartFailure, "Failed to start the recording process, reason: " + text);
  }
  static RecorderError stop_without_recorder() {
    return RecorderError(Kind::StopWithoutRecorder, "Called to stop when there is no recorder configured");
  }
  static RecorderError no_process() {
    return RecorderError(Kind::NoProcess, "No process specified for the recorder");
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  RecorderError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

}  // namespace quorv::capture
