#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace quorv::host {

// Whether standard error is a console, where a person watches the run.
bool standard_error_is_console();

// The host's standard error during a run: a progress line redrawn in place on a console (nothing
// elsewhere, where it would only fill a log), and notes on lines of their own, from any thread.
class StatusOutput {
 public:
  StatusOutput(bool console, bool verbose) : console_(console), verbose_(verbose) {}

  bool shows_progress() const { return console_; }
  void progress(const std::string& line);
  // Shown with --verbose only.
  void note(const std::string& line);
  // Ends the progress line so that what follows starts on a line of its own.
  void finish();

 private:
  void clear_progress();

  const bool console_;
  const bool verbose_;
  std::mutex mutex_;
  std::size_t progress_width_ = 0;
};

}  // namespace quorv::host
