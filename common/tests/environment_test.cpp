/*
 * Checks that read_environment_variable tells an unset variable from an empty one. Set text must
 * come back byte for byte, including surrounding spaces, UTF-8 beyond ASCII and a 5000-character
 * value. ScopedEnv sets or unsets the variable for each row and restores it afterwards.
 */
#include "common/environment.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "test_support/scoped_env.h"

namespace quorv {
namespace {

using testing_support::ScopedEnv;

// A name of its own, so that setting it cannot disturb a variable that other code reads.
constexpr const char* kName = "QUORV_ENVIRONMENT_READER_TEST";
// Longer than any first guess at the room, so the read must size itself.
const std::string kLong(5000, 'x');

struct ReadCase {
  const char* name;
  const char* value;  // null: unset
  EnvironmentValue expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadEnvironment : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadEnvironment, TellsUnsetFromEmptyAndKeepsTheTextAsSet) {
  const ScopedEnv env(kName, GetParam().value);
  EXPECT_EQ(read_environment_variable(kName), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ReadEnvironment,
                         ::testing::Values(ReadCase{"Unset", nullptr, EnvironmentValue::unset()},
                                           ReadCase{"Empty", "", EnvironmentValue::set("")},
                                           ReadCase{"Text", " 250 ", EnvironmentValue::set(" 250 ")},
                                           ReadCase{"BeyondAscii", "caf\xC3\xA9 \xF0\x9F\x98\x80",
                                                    EnvironmentValue::set("caf\xC3\xA9 \xF0\x9F\x98\x80")},
                                           ReadCase{"Long", kLong.c_str(), EnvironmentValue::set(kLong)}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv
