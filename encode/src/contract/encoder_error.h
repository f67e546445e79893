#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.h"
#include "contract/encoder_config.h"

namespace quorv::encode {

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
  // The configuration asks for something this backend cannot do. `capability` is one of the static
  // texts in quorv::encode::unsupported, so it never dangles.
  struct Unsupported {
    EncoderBackend backend;
    std::string_view capability;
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

// The capabilities that each backend reports as unsupported, checked in its create step before anything
// is loaded.
namespace unsupported {

namespace nvenc {
inline constexpr std::string_view kHdr444RequiresHevc = "HDR 4:4:4 requires HEVC";
}  // namespace nvenc

namespace vpl {
inline constexpr std::string_view kHdrRequiresHevc = "HDR requires HEVC";
inline constexpr std::string_view kYuv444ForCodec = "4:4:4 encoding for the selected codec";
}  // namespace vpl

namespace amf {
inline constexpr std::string_view kYuv444 = "4:4:4 encoding";
inline constexpr std::string_view kHdrRequiresHevc420 = "HDR requires HEVC 4:2:0";
inline constexpr std::string_view kNonBgraInput = "non-BGRA input";
}  // namespace amf

// The Media Foundation transforms take 4:2:0 input with even dimensions.
namespace hardware_mft {
inline constexpr std::string_view kOddOrZeroDimensions = "odd or zero frame dimensions";
inline constexpr std::string_view kYuv444Input = "4:4:4 input";
inline constexpr std::string_view kH264HdrInput = "H.264 HDR input";
}  // namespace hardware_mft

namespace software {
inline constexpr std::string_view kOddOrZeroDimensions = "odd or zero frame dimensions";
inline constexpr std::string_view kYuv444Input = "4:4:4 input";
inline constexpr std::string_view kHdrInput = "HDR input";
inline constexpr std::string_view kOnlyH264 = "only H.264 is available";
}  // namespace software

}  // namespace unsupported

}  // namespace quorv::encode
