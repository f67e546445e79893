#pragma once

// A command line read through a table: every option a program accepts is one rule, its name and how its
// value applies to what is being parsed. Both programs parse their options this way, so that an option
// is added in one line and a name that is not in the table is unknown by construction.

#include <algorithm>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "common/parse_number.h"

namespace quorv {

// One option as it stands on the command line.
struct OptionArgument {
  std::string_view name;
  std::string_view value;
};

template <class Target>
struct OptionRule {
  std::string_view name;
  std::expected<void, Error> (*apply)(Target& target, OptionArgument argument);
};

// The rule for `name`, or null when the table has none.
template <class Target>
const OptionRule<Target>* find_option_rule(std::span<const OptionRule<Target>> rules, std::string_view name) {
  const auto rule =
      std::find_if(rules.begin(), rules.end(), [&](const auto& each) { return each.name == name; });
  return rule == rules.end() ? nullptr : &*rule;
}

// Stores a parsed value into its field, or hands the parse error on.
template <class T, class Field>
std::expected<void, Error> store_option(std::expected<T, Error> parsed, Field& field) {
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  field = static_cast<Field>(std::move(*parsed));
  return {};
}

// An unsigned decimal option value. The message names the option; the parser's reason adds nothing a user
// of a program needs.
template <std::unsigned_integral T>
std::expected<T, Error> option_number(OptionArgument argument) {
  auto value = parse_unsigned<T>(argument.value);
  if (!value) {
    return std::unexpected(
        Error("invalid value '" + std::string(argument.value) + "' for " + std::string(argument.name)));
  }
  return *value;
}

}  // namespace quorv
