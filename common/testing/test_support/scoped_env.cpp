/*
 * Replaces one environment variable for the life of a ScopedEnv. The constructor records the old
 * value, absent or text, before setting the new one, and the destructor writes that recorded state
 * back.
 */
#include "test_support/scoped_env.h"

#include <cstdlib>

namespace quorv::testing_support {
namespace {

void set_or_unset(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::optional<std::string> optional_text(const char* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied into a string at once, because setenv or unsetenv may overwrite the text that getenv
  // pointed to.
  old_ = optional_text(std::getenv(name_.c_str()));
  set_or_unset(name_, value);
}

ScopedEnv::ScopedEnv(std::string name, const char* value)
    : ScopedEnv(std::move(name), optional_text(value)) {}

ScopedEnv::~ScopedEnv() {
  set_or_unset(name_, old_);
}

}  // namespace quorv::testing_support
