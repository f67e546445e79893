#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/environment.h"
#include "contract/video_encoder.h"

namespace quorv::capture {

// How long a session keeps trying to create its encoder, and how long it waits between attempts. A
// hardware encoder can be briefly unavailable right after a display mode change or another session's end.
inline constexpr std::string_view kRetryTimeoutVariable = "QUORV_WINDOWS_RECORD_ENCODER_RETRY_TIMEOUT_MS";
inline constexpr std::string_view kRetryDelayVariable = "QUORV_WINDOWS_RECORD_ENCODER_RETRY_DELAY_MS";

struct EncoderRetryPolicy {
  std::uint64_t timeout_ms = 5000;
  std::uint64_t delay_ms = 250;
  friend bool operator==(const EncoderRetryPolicy&, const EncoderRetryPolicy&) = default;
};

// Unsigned decimal milliseconds, "+" allowed; a variable that is missing, empty or not such a number
// keeps its default, and both values are at least 1.
EncoderRetryPolicy retry_policy_from(const EnvironmentValue& timeout, const EnvironmentValue& delay);
EncoderRetryPolicy retry_policy_from_environment();

using EncoderCreate =
    std::function<std::expected<std::unique_ptr<encode::VideoEncoder>, encode::EncoderError>()>;

// Creates the encoder, retrying the same backend until the policy's time-out has passed. The error is the
// start-failure text that names the backend, the attempts and the last creation error.
std::expected<std::unique_ptr<encode::VideoEncoder>, std::string> create_encoder_with_retry(
    encode::EncoderBackend backend, const EncoderRetryPolicy& policy, const EncoderCreate& create);

}  // namespace quorv::capture
