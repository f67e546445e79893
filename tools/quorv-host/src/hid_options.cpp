/*
 * Turns the words after "hid" into HidOptions through a table that pairs each flag with a store
 * function, which checks its value and writes one field. apply_option_rules walks the arguments
 * against that table. parse_hid_options then checks the run as a whole: --help wins outright,
 * --demo must stand alone and fixes its own operations, answers and duration, a descriptor must be
 * given exactly once, and a 2000 ms duration is filled in when nothing else would end the run.
 */
#include "hid_options.h"

#include <algorithm>

#include "common/option_rules.h"
#include "script_lines.h"

namespace quorv::host {
namespace {

// One template serves --vendor, --product and --version by taking the field as a pointer to
// member; a value that integer_word cannot read or that lies outside 0 to 0xFFFF is refused with
// the option's name.
template <std::uint16_t HidOptions::*Field>
std::expected<void, Error> store_id(HidOptions& options, OptionArgument argument) {
  const auto id = integer_word(argument.value, 0, 0xFFFF);
  if (!id) {
    return std::unexpected(Error("invalid value '" + std::string(argument.value) + "' for " +
                                 std::string(argument.name) + " (0 to 0xFFFF)"));
  }
  // The cast keeps every bit because integer_word was bounded at 0xFFFF.
  options.*Field = static_cast<std::uint16_t>(*id);
  return {};
}

// Splits the value at commas and ORs each name's flag into the mask, so "get-feature,write" gives
// 0x1 | 0x4 = 0x5; repeating a name changes nothing. An empty value, an empty name as in "write,"
// or "none" inside a list is refused as an unknown operation.
std::expected<void, Error> store_operations(HidOptions& options, OptionArgument argument) {
  constexpr std::pair<std::string_view, std::uint32_t> kNames[] = {{"get-feature", kHidGetFeature},
                                                                   {"set-feature", kHidSetFeature},
                                                                   {"write", kHidWriteReport},
                                                                   {"input-on-demand", kHidInputOnDemand}};
  // The list replaces the default mask rather than adding to it, so "--operations write" leaves
  // 0x4 alone and "none" leaves 0.
  options.operations = 0;
  if (argument.value == "none") return {};
  std::string_view rest = argument.value;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    const auto known = std::ranges::find_if(kNames, [&](const auto& each) { return each.first == name; });
    if (known == std::end(kNames)) {
      return std::unexpected(
          Error("unknown operation '" + std::string(name) +
                "' in --operations (get-feature, set-feature, write, input-on-demand or none)"));
    }
    options.operations |= known->second;
    // The last name has no comma after it, which ends the list.
    if (comma == std::string_view::npos) return {};
    rest.remove_prefix(comma + 1);
  }
}

// Shares descriptor_path with --descriptor and only adds the hex mark; parse_hid_options refuses
// giving both, so the mark never belongs to a raw file's path.
std::expected<void, Error> store_hex_descriptor(HidOptions& options, OptionArgument argument) {
  options.descriptor_is_hex = true;
  return store_text_option<&HidOptions::descriptor_path>(options, argument);
}

// Zero is refused along with anything option_number cannot read, so a given --answers always asks
// for at least one answer.
std::expected<void, Error> store_answers(HidOptions& options, OptionArgument argument) {
  auto answers = option_number<std::uint64_t>(argument);
  if (!answers || *answers == 0)
    return std::unexpected(
        Error("invalid value '" + std::string(argument.value) + "' for --answers (1 or more)"));
  options.answers = *answers;
  return {};
}

// The order of the entries does not matter to the checks below; each flag is matched by its name.
constexpr OptionRule<HidOptions> kOptionRules[] = {
    {"--descriptor", store_text_option<&HidOptions::descriptor_path>},
    {"--descriptor-hex", store_hex_descriptor},
    {"--vendor", store_id<&HidOptions::vendor_id>},
    {"--product", store_id<&HidOptions::product_id>},
    {"--version", store_id<&HidOptions::version>},
    {"--operations", store_operations},
    {"--script", store_text_option<&HidOptions::script_path>},
    {"--rules", store_text_option<&HidOptions::rules_path>},
    {"--answers", store_answers},
    {"--duration", store_number_option<&HidOptions::duration_ms>},
    {"--demo", set_switch_option<&HidOptions::demo>, false},
};

}  // namespace

std::expected<HidOptions, Error> parse_hid_options(const std::vector<std::string>& arguments) {
  HidOptions options;
  // Looked for before any rule is applied, so --help alongside wrong or missing options still
  // shows the help instead of an error.
  if (std::ranges::find(arguments, "--help") != arguments.end()) {
    options.show_help = true;
    return options;
  }
  if (auto applied = apply_option_rules<HidOptions>(kOptionRules, arguments, options); !applied)
    return std::unexpected(std::move(applied.error()));
  if (options.demo) {
    // The only argument allowed is the "--demo" word itself.
    if (arguments.size() != 1) return std::unexpected(Error("--demo brings its own device, give it alone"));
    // The demo answers all four operation types and takes reports on demand, whatever the defaults
    // say.
    options.operations = kHidGetFeature | kHidSetFeature | kHidWriteReport | kHidInputOnDemand;
    options.answers = 4;
    options.duration_ms = 10000;
    return options;
  }
  if (!options.descriptor_path)
    return std::unexpected(Error("a report descriptor is needed (--descriptor FILE)"));
  // Counts the flag words themselves, so "--descriptor a --descriptor b" is refused just like
  // mixing the two flags.
  if (std::ranges::count(arguments, "--descriptor") + std::ranges::count(arguments, "--descriptor-hex") > 1)
    return std::unexpected(Error("one report descriptor, give --descriptor or --descriptor-hex once"));
  // Only when no duration, script or answer count is given does the run get a 2000 ms bound; the
  // demo has already returned with its own values.
  if (!options.duration_ms && !options.script_path && !options.answers) options.duration_ms = 2000;
  return options;
}

}  // namespace quorv::host
