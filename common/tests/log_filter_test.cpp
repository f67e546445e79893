#include "common/log_filter.h"

#include <gtest/gtest.h>

#include <ostream>

#include "test_support/scoped_env.h"

namespace quorv::logging {

// Found by argument-dependent lookup, so failures name the level instead of printing a number.
void PrintTo(LogLevel level, std::ostream* out);
void PrintTo(LogLevel level, std::ostream* out) {
  constexpr const char* kNames[] = {"Off", "Error", "Warn", "Info", "Debug", "Trace"};
  *out << kNames[static_cast<int>(level)];
}

namespace {

using testing_support::ScopedEnv;

struct LevelCase {
  const char* filter;
  const char* target;
  LogLevel expected;
};

void PrintTo(const LevelCase& c, std::ostream* out) {
  *out << '"' << c.filter << "\" for " << c.target;
}

class FilterLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(FilterLevel, PicksTheMostSpecificCoveringDirective) {
  const auto filter = LogFilter::parse(GetParam().filter);
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ(filter->level_for(GetParam().target), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Directives, FilterLevel,
    ::testing::Values(
        // Bare levels, in any case.
        LevelCase{"info", "quorv_wgc_helper", LogLevel::Info}, LevelCase{"TRACE", "x", LogLevel::Trace},
        LevelCase{"Warn", "x", LogLevel::Warn}, LevelCase{"eRRor", "x", LogLevel::Error},
        LevelCase{"debug", "x", LogLevel::Debug}, LevelCase{"off", "x", LogLevel::Off},
        // A target directive covers the target and its "::" children, nothing else.
        LevelCase{"debug,quorv_capture=error", "quorv_capture", LogLevel::Error},
        LevelCase{"debug,quorv_capture=error", "quorv_capture::wgc_ipc", LogLevel::Error},
        LevelCase{"debug,quorv_capture=error", "quorv_wgc_helper", LogLevel::Debug},
        LevelCase{"quorv_capture=debug,info", "quorv_capturex", LogLevel::Info},
        LevelCase{"quorv_capture::wgc=debug,info", "quorv_capture::wgc_ipc", LogLevel::Info},
        LevelCase{"a::b=info", "a", LogLevel::Off},
        LevelCase{"quorv_capture=OFF,trace", "quorv_capture::x", LogLevel::Off},
        // Without a bare level, uncovered targets are off.
        LevelCase{"quorv_capture=debug", "quorv_wgc_helper", LogLevel::Off},
        // The most specific directive wins whatever the order.
        LevelCase{"a=error,a::b=trace", "a::b::c", LogLevel::Trace},
        LevelCase{"a::b=trace,a=error", "a::b::c", LogLevel::Trace},
        LevelCase{"a::b=trace,a=error", "a::c", LogLevel::Error},
        // Of two directives for the same target, or two bare levels, the later one wins.
        LevelCase{"a=debug,a=warn", "a", LogLevel::Warn}, LevelCase{"warn,debug", "x", LogLevel::Debug}));

class RejectedFilter : public ::testing::TestWithParam<const char*> {};

// Rejecting the whole value is what lets the caller fall back to "info" instead of silently running
// with half of what was asked.
TEST_P(RejectedFilter, IsRejectedAsAWhole) {
  EXPECT_FALSE(LogFilter::parse(GetParam()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Texts, RejectedFilter,
                         ::testing::Values("", " ", ",", "verbose", "info,verbose", "verbose,info",
                                           "quorv_capture=loud", "debug,quorv_capture=loud", "=info",
                                           "quorv_capture=", "a=info=debug"));

struct EnvCase {
  const char* value;  // null: unset
  const char* target;
  LogLevel expected;
};

void PrintTo(const EnvCase& c, std::ostream* out) {
  *out << (c.value != nullptr ? c.value : "(unset)") << " for " << c.target;
}

class FilterFromEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(FilterFromEnvironment, FallsBackToInfoWhenUnsetOrUnparsable) {
  const ScopedEnv env(kFilterVariable, GetParam().value);
  EXPECT_EQ(LogFilter::from_environment().level_for(GetParam().target), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FilterFromEnvironment,
    ::testing::Values(EnvCase{nullptr, "quorv_wgc_helper", LogLevel::Info},
                      EnvCase{"", "quorv_wgc_helper", LogLevel::Info},
                      EnvCase{"loud", "quorv_wgc_helper", LogLevel::Info},
                      EnvCase{"debug,quorv_capture=loud", "quorv_wgc_helper", LogLevel::Info},
                      EnvCase{"debug", "quorv_wgc_helper", LogLevel::Debug},
                      EnvCase{"quorv_capture=trace", "quorv_capture::wgc_ipc", LogLevel::Trace},
                      EnvCase{"quorv_capture=trace", "quorv_wgc_helper", LogLevel::Off}));

}  // namespace
}  // namespace quorv::logging
