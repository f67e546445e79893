#include "windows/session/encoder_retry.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "common/logging.h"
#include "common/parse_number.h"

namespace quorv::capture {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows::session");
}

std::uint64_t milliseconds_or(const EnvironmentValue& value, std::uint64_t fallback) {
  std::uint64_t ms = fallback;
  if (value.state == EnvironmentValue::State::Set) {
    if (auto parsed = parse_unsigned<std::uint64_t>(value.text, PlusSign::Accepted)) ms = *parsed;
  }
  return std::max<std::uint64_t>(ms, 1);
}

// Whole milliseconds since `start`, a started millisecond counting as one: the time-out is a number of
// milliseconds, and a 1 ms window then allows exactly one attempt however quickly that attempt fails.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(elapsed).count());
}

// Far beyond any time-out, and small enough that the sleep's nanosecond count cannot overflow.
constexpr std::uint64_t kLongestDelayMs = std::uint64_t{1} << 42;

}  // namespace

EncoderRetryPolicy retry_policy_from(const EnvironmentValue& timeout, const EnvironmentValue& delay) {
  const EncoderRetryPolicy defaults;
  return EncoderRetryPolicy{.timeout_ms = milliseconds_or(timeout, defaults.timeout_ms),
                            .delay_ms = milliseconds_or(delay, defaults.delay_ms)};
}

EncoderRetryPolicy retry_policy_from_environment() {
  return retry_policy_from(read_environment_variable(kRetryTimeoutVariable),
                           read_environment_variable(kRetryDelayVariable));
}

std::expected<std::unique_ptr<encode::VideoEncoder>, std::string> create_encoder_with_retry(
    encode::EncoderBackend backend, const EncoderRetryPolicy& policy, const EncoderCreate& create) {
  const std::string_view name = encode::to_string(backend);
  log().info("Frame callback set, creating {} encoder for streaming", name);
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t attempt = 1;
  for (;;) {
    auto encoder = create();
    if (encoder) {
      log().info(
          "{} encoder created successfully for streaming (attempt={}, timeout_ms={}, delay_ms={}, "
          "d3d_device=true)",
          name, attempt, policy.timeout_ms, policy.delay_ms);
      return std::move(*encoder);
    }
    const std::string error = encoder.error().text();
    if (elapsed_ms(start) >= policy.timeout_ms) {
      std::string failure = "failed to create streaming " + std::string(name) + " encoder after " +
                            std::to_string(attempt) + " attempts over ~" + std::to_string(policy.timeout_ms) +
                            "ms (d3d_device=true): " + error;
      log().error("{}", failure);
      return std::unexpected(std::move(failure));
    }
    log().warn("{} encoder create failed (attempt={}, d3d_device=true), retrying in {}ms: {}", name, attempt,
               policy.delay_ms, error);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(policy.delay_ms, kLongestDelayMs)));
    if (attempt != std::numeric_limits<std::uint32_t>::max()) ++attempt;
  }
}

}  // namespace quorv::capture
