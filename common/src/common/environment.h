#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace quorv {

// A variable of the process environment as the program reads it: through the system's UTF-16
// environment, then as UTF-8.
struct EnvironmentValue {
  enum class State { Unset, NotUnicode, Set };
  State state = State::Unset;
  std::string text;  // only for Set

  static EnvironmentValue unset() { return {}; }
  static EnvironmentValue not_unicode() { return {State::NotUnicode, {}}; }
  static EnvironmentValue set(std::string text) { return {State::Set, std::move(text)}; }
  friend bool operator==(const EnvironmentValue&, const EnvironmentValue&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EnvironmentValue& value) {
    static constexpr const char* kStates[] = {"unset", "not unicode", "set"};
    out << kStates[static_cast<int>(value.state)];
    if (value.state == State::Set) out << " '" << value.text << "'";
    return out;
  }
};

EnvironmentValue read_environment_variable(std::string_view name);

}  // namespace quorv
