#include "host_options.h"

#include <charconv>

#include "control_script.h"

namespace quorv::host {
namespace {

template <class T>
std::expected<T, Error> number(const std::string& name, const std::string& text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(Error("invalid value '" + text + "' for " + name));
  }
  return value;
}

}  // namespace

std::expected<HostOptions, Error> parse_host_options(const std::vector<std::string>& arguments) {
  HostOptions options;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--") {
      ++i;
      break;
    }
    if (!name.starts_with("--")) break;  // the helper's options start here
    if (i + 1 >= arguments.size()) return std::unexpected(Error("missing value for " + name));
    const std::string& value = arguments[++i];
    if (name == "--helper") {
      options.helper_path = value;
    } else if (name == "--frames") {
      auto parsed = number<std::uint64_t>(name, value);
      if (!parsed) return std::unexpected(parsed.error());
      options.stop_after_frames = *parsed;
    } else if (name == "--duration-ms") {
      auto parsed = number<std::uint32_t>(name, value);
      if (!parsed) return std::unexpected(parsed.error());
      options.duration_ms = *parsed;
    } else if (name == "--control") {
      auto parsed = parse_control(value);
      if (!parsed) return std::unexpected(parsed.error());
      options.controls.push_back(*parsed);
    } else if (name == "--control-after-frames") {
      auto parsed = number<std::uint64_t>(name, value);
      if (!parsed) return std::unexpected(parsed.error());
      options.control_after_frames = *parsed;
    } else {
      // Anything else is the helper's: hand the pair on unchanged.
      options.helper_options.push_back(name);
      options.helper_options.push_back(value);
    }
  }
  options.helper_options.insert(options.helper_options.end(),
                                arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (options.helper_path.empty()) return std::unexpected(Error("missing --helper PATH"));
  return options;
}

}  // namespace quorv::host
