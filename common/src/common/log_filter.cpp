/*
 * Parses a comma-separated filter text into an optional bare level plus target directives, then
 * gives the level for a logger target by picking the longest directive that covers it. parse
 * rejects the whole text on any bad entry, and from_environment then falls back to info.
 */
#include "common/log_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quorv::logging {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Case-insensitive, so "WARN" and "Warn" both give Warn. Any other word, including an empty one,
// yields nullopt.
std::optional<LogLevel> parse_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "off") return LogLevel::Off;
  if (lower == "error") return LogLevel::Error;
  if (lower == "warn") return LogLevel::Warn;
  if (lower == "info") return LogLevel::Info;
  if (lower == "debug") return LogLevel::Debug;
  if (lower == "trace") return LogLevel::Trace;
  return std::nullopt;
}

// Only letters, digits and _ : - . are allowed, so a target containing a space or any other sign
// rejects the whole filter.
bool is_target(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

// "a::b" is covered by the directives for "a::b" and "a", not by one for "a::bc".
bool covers(std::string_view directive, std::string_view target) {
  // Directive "a" covers target "a::b" because the remainder starts with "::". It does not cover
  // "ab", whose remainder "b" does not.
  if (!target.starts_with(directive)) return false;
  return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  bool any = false;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = trim(text.substr(0, comma));
    // Empty entries, as in "info,,a=warn" or after a trailing comma, are skipped; any records that
    // at least one real entry was seen.
    if (!entry.empty()) {
      any = true;
      const std::size_t equals = entry.find('=');
      if (equals == std::string_view::npos) {
        auto level = parse_level(entry);
        if (!level) return std::nullopt;
        // A repeated bare level replaces the earlier one.
        filter.default_level_ = level;
      } else {
        const std::string_view target = trim(entry.substr(0, equals));
        auto level = parse_level(trim(entry.substr(equals + 1)));
        // "a=" and "=warn" fail here, and so does "a=b=c", since its level text is "b=c".
        if (!is_target(target) || !level) return std::nullopt;
        filter.directives_.push_back(Directive{std::string(target), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Text with no entry at all, such as " , ", gives no filter.
  if (!any) return std::nullopt;
  return filter;
}

LogFilter LogFilter::info() {
  LogFilter filter;
  filter.default_level_ = LogLevel::Info;
  return filter;
}

LogFilter LogFilter::from_environment() {
  const char* value = std::getenv(kFilterVariable);
  if (value == nullptr) return info();
  auto parsed = parse(value);
  return parsed ? *parsed : info();
}

// With "a=debug,a::b=warn", target "a::b::c" is covered by both directives and the longer "a::b"
// gives Warn, while "a::bc" is covered only by "a" and gets Debug. The >= test lets a later
// directive of equal length win.
LogLevel LogFilter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& directive : directives_) {
    // Later directives for the same target override earlier ones.
    if (covers(directive.target, target) &&
        (best == nullptr || directive.target.size() >= best->target.size())) {
      best = &directive;
    }
  }
  if (best != nullptr) return best->level;
  // Without a bare level, a target that no directive covers is Off.
  return default_level_.value_or(LogLevel::Off);
}

}  // namespace quorv::logging
