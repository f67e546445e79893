#include "windows/session/encoder_retry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripted_encoder.h"
#include "test_support/log_capture.h"
#include "test_support/scoped_env.h"

namespace quorv::capture {
namespace {

using encode::EncoderBackend;
using encode::EncoderError;
using ::testing::HasSubstr;
using testing_support::LogCapture;

struct PolicyCase {
  const char* name;
  EnvironmentValue timeout;
  EnvironmentValue delay;
  EncoderRetryPolicy expected;
};

void PrintTo(const PolicyCase& c, std::ostream* out) {
  *out << c.name;
}

class RetryPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(RetryPolicy, ReadsMillisecondsOrKeepsTheDefault) {
  const auto& c = GetParam();
  EXPECT_EQ(retry_policy_from(c.timeout, c.delay), c.expected);
}

using V = EnvironmentValue;
INSTANTIATE_TEST_SUITE_P(
    Values, RetryPolicy,
    ::testing::Values(
        PolicyCase{"Unset", V::unset(), V::unset(), {5000, 250}},
        PolicyCase{"Plain", V::set("1200"), V::set("40"), {1200, 40}},
        PolicyCase{"PlusSign", V::set("+200"), V::set("+200"), {200, 200}},
        PolicyCase{"ZeroIsOne", V::set("0"), V::set("0"), {1, 1}},
        PolicyCase{"Empty", V::set(""), V::set(""), {5000, 250}},
        PolicyCase{"NotANumber", V::set("soon"), V::set("1.5"), {5000, 250}},
        PolicyCase{"Blanks", V::set(" 100"), V::set("100 "), {5000, 250}},
        PolicyCase{"Negative", V::set("-1"), V::set("-5"), {5000, 250}},
        PolicyCase{"TooLarge", V::set("18446744073709551616"), V::set("99999999999999999999"), {5000, 250}},
        PolicyCase{"Largest", V::set("18446744073709551615"), V::unset(), {18446744073709551615u, 250}},
        PolicyCase{"NotUnicode", V::not_unicode(), V::not_unicode(), {5000, 250}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(RetryPolicy, ComesFromTheEnvironment) {
  testing_support::ScopedEnv timeout(std::string(kRetryTimeoutVariable), "0");
  testing_support::ScopedEnv delay(std::string(kRetryDelayVariable), "later");
  EXPECT_EQ(retry_policy_from_environment(), (EncoderRetryPolicy{1, 250}));
}

EncoderError unavailable() {
  return EncoderError::BackendUnavailable{EncoderBackend::HardwareMft, "no transform"};
}

// Fails `failures` times, then creates a scripted encoder.
EncoderCreate failing(int failures, int& calls) {
  return [failures, &calls]() -> std::expected<std::unique_ptr<encode::VideoEncoder>, EncoderError> {
    if (calls++ < failures) return std::unexpected(unavailable());
    return std::make_unique<testing::ScriptedEncoder>();
  };
}

TEST(EncoderRetry, LogsEachFailedAttemptAndTheOneThatWorked) {
  LogCapture log;
  int calls = 0;
  auto encoder = create_encoder_with_retry(EncoderBackend::HardwareMft, {5000, 1}, failing(2, calls));
  ASSERT_TRUE(encoder.has_value()) << encoder.error();
  EXPECT_NE(*encoder, nullptr);
  EXPECT_EQ(calls, 3);
  const std::string error = unavailable().text();
  EXPECT_EQ(log.count("Frame callback set, creating HardwareMft encoder for streaming"), 1u);
  EXPECT_EQ(
      log.count("HardwareMft encoder create failed (attempt=1, d3d_device=true), retrying in 1ms: " + error),
      1u);
  EXPECT_EQ(
      log.count("HardwareMft encoder create failed (attempt=2, d3d_device=true), retrying in 1ms: " + error),
      1u);
  EXPECT_EQ(log.count("create failed"), 2u);
  EXPECT_EQ(log.count("HardwareMft encoder created successfully for streaming (attempt=3, timeout_ms=5000, "
                      "delay_ms=1, d3d_device=true)"),
            1u);
}

TEST(EncoderRetry, AOneMillisecondWindowAllowsOneAttemptHoweverFastItFails) {
  LogCapture log;
  int calls = 0;
  auto encoder = create_encoder_with_retry(EncoderBackend::HardwareMft, {1, 250}, failing(1000, calls));
  ASSERT_FALSE(encoder.has_value());
  EXPECT_EQ(calls, 1);
  const std::string expected =
      "failed to create streaming HardwareMft encoder after 1 attempts over ~1ms (d3d_device=true): " +
      unavailable().text();
  EXPECT_EQ(encoder.error(), expected);
  EXPECT_EQ(log.count(expected), 1u) << "logged at ERROR as well";
  EXPECT_EQ(log.count("create failed"), 0u);
}

TEST(EncoderRetry, GivesUpAtTheDeadlineNamingTheConfiguredTimeOut) {
  int calls = 0;
  auto encoder = create_encoder_with_retry(EncoderBackend::Software, {30, 5}, failing(1000, calls));
  ASSERT_FALSE(encoder.has_value());
  EXPECT_GE(calls, 2);
  EXPECT_THAT(encoder.error(), HasSubstr("failed to create streaming Software encoder after " +
                                         std::to_string(calls) + " attempts over ~30ms (d3d_device=true): "));
}

}  // namespace
}  // namespace quorv::capture
