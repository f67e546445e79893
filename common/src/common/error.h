#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorv {

// Which numbering a system code belongs to; it decides how the code is printed.
enum class CodeKind : std::uint8_t { HResult, Win32, NtStatus };

struct SystemCode {
  CodeKind kind;
  std::uint32_t value;

  friend bool operator==(const SystemCode&, const SystemCode&) = default;
};

// One error value for the whole system: a message, an optional system code and a chain of causes,
// outermost first. Printing the chain joins every link's text with ": ".
class Error {
 public:
  explicit Error(std::string message);
  Error(std::string message, SystemCode code);

  // Wraps this error as the cause of a new outer message.
  [[nodiscard]] Error context(std::string outer) const&;
  [[nodiscard]] Error context(std::string outer) &&;

  // The outermost link's own message, without its code.
  const std::string& message() const { return links_.front().message; }
  std::optional<SystemCode> code() const { return links_.front().code; }

  // Context hides a cause's code from code(); decisions that depend on what the system said (a removed
  // device, a broken pipe) look through the whole chain instead. find_code answers the outermost code of
  // that kind.
  std::optional<SystemCode> find_code(CodeKind kind) const;
  bool has_code(SystemCode code) const;

  // The outermost link as printed: its message, then its system code when it has one.
  std::string text() const;
  // The texts of the causes, outermost first (empty when there is none).
  std::vector<std::string> cause_texts() const;
  // The whole chain, each link's text joined by ": ".
  std::string chain() const;

 private:
  struct Link {
    std::string message;
    std::optional<SystemCode> code;
  };
  static std::string link_text(const Link& link);

  std::vector<Link> links_;
};

}  // namespace quorv
