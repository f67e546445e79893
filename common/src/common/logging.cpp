#include "common/logging.h"

#include <platform/win32.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorv::logging {
namespace {

// A sink on a Windows file handle: the log file is opened by CreateFileW with sharing flags so that
// other processes may read, write or delete it while the helper runs.
class HandleSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit HandleSink(OwnedHandle file) : file_(std::move(file)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    const char* data = formatted.data();
    std::size_t left = formatted.size();
    while (left > 0) {
      DWORD written = 0;
      // A log line that cannot be written is lost; there is nowhere left to report it.
      if (!WriteFile(file_.get(), data, static_cast<DWORD>(left), &written, nullptr) || written == 0) return;
      data += written;
      left -= written;
    }
  }
  void flush_() override {}

 private:
  OwnedHandle file_;
};

spdlog::level::level_enum to_spdlog(LogLevel level) {
  switch (level) {
    case LogLevel::Off:
      return spdlog::level::off;
    case LogLevel::Error:
      return spdlog::level::err;
    case LogLevel::Warn:
      return spdlog::level::warn;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Trace:
      return spdlog::level::trace;
  }
  return spdlog::level::info;
}

struct Installed {
  std::mutex mutex;
  LogFilter filter = LogFilter::info();
  std::vector<spdlog::sink_ptr> sinks;
};

Installed& installed() {
  static Installed state;
  return state;
}

void configure(spdlog::logger& target, const Installed& state) {
  target.sinks() = state.sinks;
  target.set_level(to_spdlog(state.filter.level_for(target.name())));
  // Every line reaches the output at once: the helper may end at any moment.
  target.flush_on(spdlog::level::trace);
}

void install(const LogFilter& filter, spdlog::sink_ptr sink) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  state.filter = filter;
  state.sinks = {std::move(sink)};
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& each) { configure(*each, state); });
}

}  // namespace

bool colours_from_environment() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || *value == '\0';
}

// ANSI colour codes on every platform: the Windows console sink colours through WriteConsole, which
// fails on the pipe a host service captures standard output with, and those lines would be lost.
void install_console(const LogFilter& filter, bool colours) {
  auto sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(colours ? spdlog::color_mode::always
                                                                                : spdlog::color_mode::never);
  // Standard output is a text stream that already turns "\n" into the platform's line end.
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n"));
  install(filter, std::move(sink));
}

void install_file(const LogFilter& filter, OwnedHandle file) {
  install(filter, std::make_shared<HandleSink>(std::move(file)));
}

spdlog::logger& logger(std::string_view target) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return *existing;
  auto created = std::make_shared<spdlog::logger>(name);
  configure(*created, state);
  spdlog::register_logger(created);
  // The registry keeps the logger alive for the rest of the process.
  return *created;
}

}  // namespace quorv::logging
