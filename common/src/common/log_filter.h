#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::logging {

enum class LogLevel { Off, Error, Warn, Info, Debug, Trace };

// The environment variable that carries the filter directives.
inline constexpr const char* kFilterVariable = "SPDLOG_LEVEL";

// A log filter: comma-separated directives, each "target=level" or a bare level. A directive for a
// target also covers the targets below it ("quorv_capture" covers "quorv_capture::wgc_ipc"); the most
// specific one wins; targets that no directive covers use the bare level, or are off without one.
class LogFilter {
 public:
  // Absent when any part of the text does not parse: a half-understood filter would hide log lines.
  static std::optional<LogFilter> parse(std::string_view text);
  // The filter variable's directives, or "info" when it is unset or does not parse.
  static LogFilter from_environment();
  static LogFilter info();

  LogLevel level_for(std::string_view target) const;

 private:
  struct Directive {
    std::string target;
    LogLevel level;
  };
  std::optional<LogLevel> default_level_;
  std::vector<Directive> directives_;
};

}  // namespace quorv::logging
