#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.h"
#include "contract/encoder_config.h"

namespace quorv::encode {

// The name of a capability a backend lacks. Only a string literal converts to it, at compile time, so
// the text lives as long as the program and an error can be copied and kept without owning it.
class CapabilityText {
 public:
  template <std::size_t N>
  consteval CapabilityText(const char (&literal)[N]) : text_(literal, N - 1) {
    // An array without its terminator is not a literal; failing here fails the compilation.
    if (literal[N - 1] != '\0') throw "CapabilityText takes a string literal";
  }

  constexpr std::string_view view() const { return text_; }

  friend constexpr bool operator==(const CapabilityText&, const CapabilityText&) = default;

 private:
  std::string_view text_;
};

// Why an encoder backend could not be created or could not go on. The three kinds are what the capture
// session and the encode loop decide on: an unavailable backend or an unsupported configuration at
// creation, a failure while running.
class EncoderError {
 public:
  // The runtime, device or component could not be loaded or opened.
  struct BackendUnavailable {
    EncoderBackend backend;
    std::string reason;
    friend bool operator==(const BackendUnavailable&, const BackendUnavailable&) = default;
  };
  // The configuration asks for something this backend cannot do. Each backend names its capabilities
  // beside its own create step.
  struct Unsupported {
    EncoderBackend backend;
    CapabilityText capability;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  // Any failure while running.
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using Kind = std::variant<BackendUnavailable, Unsupported, Failed>;

  // Implicit, so that a backend writes `return std::unexpected(EncoderError::Failed{...});`.
  EncoderError(BackendUnavailable error) : kind_(std::move(error)) {}
  EncoderError(Unsupported error) : kind_(error) {}
  EncoderError(Failed error) : kind_(std::move(error)) {}

  const Kind& kind() const { return kind_; }

  // The sentence that logs and the host see.
  std::string text() const;
  // The kind and its fields, for diagnostics: BackendUnavailable { backend: Nvenc, reason: "..." }.
  std::string debug_string() const;
  // How the encode loop reports the error as a system error: E_FAIL, with text() as the message.
  Error to_error() const;

  friend bool operator==(const EncoderError&, const EncoderError&) = default;
  // Prints the debug form, which is what test failures show.
  friend std::ostream& operator<<(std::ostream& out, const EncoderError& error);

 private:
  Kind kind_;
};

}  // namespace quorv::encode
