#pragma once

// A command line read through a table: every option a program accepts is one rule, its name and how its
// value applies to what is being parsed. Both programs parse their options this way, so that an option
// is added in one line and a name that is not in the table is unknown by construction.

#include <algorithm>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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
  // A switch stands alone and is applied with an empty value.
  bool takes_value = true;
};

// The rule for `name`, or null when the table has none.
template <class Target>
const OptionRule<Target>* find_option_rule(std::span<const OptionRule<Target>> rules, std::string_view name) {
  const auto rule =
      std::find_if(rules.begin(), rules.end(), [&](const auto& each) { return each.name == name; });
  return rule == rules.end() ? nullptr : &*rule;
}

// A command line made of options only, each read through its rule in order; a name without a rule is
// unknown.
template <class Target>
std::expected<void, Error> apply_option_rules(std::span<const OptionRule<Target>> rules,
                                              const std::vector<std::string>& arguments, Target& target) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    const auto* rule = find_option_rule(rules, name);
    if (rule == nullptr) return std::unexpected(Error("unknown option '" + name + "'"));
    if (rule->takes_value && i + 1 >= arguments.size())
      return std::unexpected(Error("missing value for " + name));
    const std::string_view value = rule->takes_value ? std::string_view(arguments[++i]) : std::string_view();
    if (auto applied = rule->apply(target, {name, value}); !applied) return applied;
  }
  return {};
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

namespace detail {
template <class T>
struct OptionValue {
  using type = T;
};
template <class T>
struct OptionValue<std::optional<T>> {
  using type = T;
};
}  // namespace detail

// The rule's apply for an unsigned decimal stored into a field of the target (plain or optional):
//   {"--frames", store_number_option<&Options::max_frames>}
template <auto Field, class Target>
std::expected<void, Error> store_number_option(Target& target, OptionArgument argument) {
  using Stored = std::remove_cvref_t<decltype(target.*Field)>;
  return store_option(option_number<typename detail::OptionValue<Stored>::type>(argument), target.*Field);
}

// The rule's apply for a text that must not be empty, such as a path, stored into a string field of the
// target (plain or optional):
//   {"--out", store_text_option<&Options::out_path>}
template <auto Field, class Target>
std::expected<void, Error> store_text_option(Target& target, OptionArgument argument) {
  if (argument.value.empty())
    return std::unexpected(Error("invalid value '' for " + std::string(argument.name)));
  target.*Field = std::string(argument.value);
  return {};
}

// The rule's apply for a switch, which sets a bool field of the target; its rule takes no value:
//   {"--list", set_switch_option<&Options::list>, false}
template <auto Field, class Target>
std::expected<void, Error> set_switch_option(Target& target, OptionArgument) {
  target.*Field = true;
  return {};
}

}  // namespace quorv
