#include "status_output.h"

#include <platform/win32.h>

#include <cstdio>

namespace quorv::host {

bool standard_error_is_console() {
  // A redirected handle (file, pipe, the null device) has no console mode.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != FALSE;
}

void StatusOutput::progress(const std::string& line) {
  if (!console_) return;
  std::lock_guard lock(mutex_);
  // Spaces cover what a longer line before left behind.
  const std::size_t pad = progress_width_ > line.size() ? progress_width_ - line.size() : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  progress_width_ = line.size();
}

void StatusOutput::note(const std::string& line) {
  if (!verbose_) return;
  std::lock_guard lock(mutex_);
  clear_progress();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void StatusOutput::finish() {
  std::lock_guard lock(mutex_);
  if (progress_width_ == 0) return;
  std::fputc('\n', stderr);
  progress_width_ = 0;
}

void StatusOutput::clear_progress() {
  if (progress_width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(progress_width_), "");
  progress_width_ = 0;
}

}  // namespace quorv::host
