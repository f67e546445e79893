#pragma once

#include <optional>
#include <string>

namespace quorv::testing_support {

// Sets or unsets an environment variable for one test, and for the children it starts meanwhile, then
// puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  // A null value unsets the variable, as a case table with "unset" rows writes it.
  ScopedEnv(std::string name, const char* value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace quorv::testing_support
