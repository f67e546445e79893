#include "hid_command.h"

#include <cstdio>
#include <string_view>

#include "hid_bytes.h"
#include "hid_demo.h"
#include "hid_options.h"
#include "hid_session.h"
#include "input_file.h"
#include "script_lines.h"

namespace quorv::host {
namespace {

// As for the other modes: the host could not run.
constexpr int kHidFailed = 2;

// A text file read with `parse`; a parse error names the file.
template <class Parse>
auto parse_file(const std::string& path, Parse parse) -> decltype(parse(std::string_view())) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto parsed = parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed) return std::unexpected(parsed.error().context(path));
  return parsed;
}

std::expected<std::vector<std::uint8_t>, Error> hex_descriptor(std::string_view text) {
  std::vector<std::uint8_t> descriptor;
  auto read = for_each_line(
      text, [&](const std::vector<std::string_view>& words) -> std::expected<void, std::string> {
        auto bytes = parse_hex_words(words);
        if (!bytes) return std::unexpected(bytes.error());
        descriptor.insert(descriptor.end(), bytes->begin(), bytes->end());
        return {};
      });
  if (!read) return std::unexpected(Error(read.error()));
  return descriptor;
}

std::expected<HidDeviceRun, Error> device_run_for(const HidOptions& options) {
  HidDeviceRun run;
  if (options.demo) {
    run.descriptor = kHidDemoDescriptor;
    run.reports = parse_hid_script(kHidDemoScript).value();
    run.rules = parse_hid_rules(kHidDemoRules).value();
    return run;
  }
  const std::string& path = *options.descriptor_path;
  auto descriptor = options.descriptor_is_hex ? parse_file(path, hex_descriptor) : read_whole_file(path);
  if (!descriptor) return std::unexpected(descriptor.error());
  if (descriptor->empty()) return std::unexpected(Error(path + ": the report descriptor is empty"));
  run.descriptor = std::move(*descriptor);
  if (options.script_path) {
    auto reports = parse_file(*options.script_path, parse_hid_script);
    if (!reports) return std::unexpected(reports.error());
    run.reports = std::move(*reports);
  }
  if (options.rules_path) {
    auto rules = parse_file(*options.rules_path, parse_hid_rules);
    if (!rules) return std::unexpected(rules.error());
    run.rules = std::move(*rules);
  }
  return run;
}

}  // namespace

int run_hid_command(const std::vector<std::string>& arguments) {
  auto options = parse_hid_options(arguments);
  if (!options) {
    std::fprintf(stderr, "quorv-host hid: %s\n%s", options.error().chain().c_str(), kHidUsageHint);
    return kHidFailed;
  }
  if (options->show_help) {
    std::fputs(kHidUsage, stdout);
    return 0;
  }
  auto run = device_run_for(*options);
  if (!run) {
    std::fprintf(stderr, "quorv-host hid: %s\n", run.error().chain().c_str());
    return kHidFailed;
  }
  if (auto ran = run_hid_session(*options, *run, stdout, stderr); !ran) {
    std::fflush(stdout);
    std::fprintf(stderr, "quorv-host hid: %s\n", ran.error().chain().c_str());
    return kHidFailed;
  }
  return 0;
}

}  // namespace quorv::host
