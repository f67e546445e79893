// Logging state is process-wide, so these tests live in their own program. Each test installs the
// output it reads and uses its own target names.

#include "common/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support/pipes.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_file.h"

namespace quorv::logging {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::create_output_file;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempFile;

// getline splits on newlines, so a trailing newline adds no empty line and the count equals the
// number of records.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Substrings that one written line must contain; level is the word the output uses, so a warn
// record shows "warning".
struct ExpectedLine {
  const char* target;
  const char* level;
  const char* message;
};

TEST(Logging, FileOutputFiltersLoggersMadeBeforeAndAfterInstallation) {
  // early and other exist before install_file and late only after it, so the filter must reach
  // loggers made at either time.
  auto& early = logger("quorv_logtest::early");
  auto& other = logger("other_logtest");
  const TempFile log("filtered.log");
  const auto& path = log.path();
  OwnedHandle file = create_output_file(path);
  ASSERT_TRUE(file);
  // early falls under quorv_logtest=debug, so only its trace is dropped. late falls under the more
  // specific quorv_logtest::quiet=error, so its warn is dropped. other matches only the bare warn,
  // so its info is dropped. That leaves three lines in logging order.
  const auto filter = LogFilter::parse("warn,quorv_logtest=debug,quorv_logtest::quiet=error");
  ASSERT_TRUE(filter);

  install_file(*filter, std::move(file));
  auto& late = logger("quorv_logtest::quiet::late");
  early.trace("early trace");
  early.debug("early debug");
  late.warn("late warn");
  late.error("late error");
  other.info("other info");
  other.warn("other warn");

  const std::vector<ExpectedLine> expected = {{"quorv_logtest::early", "debug", "early debug"},
                                              {"quorv_logtest::quiet::late", "error", "late error"},
                                              {"other_logtest", "warning", "other warn"}};
  const std::string text = read_file(path);
  EXPECT_THAT(text, Not(HasSubstr("\x1b"))) << "a file gets no colour codes";
  const auto lines = lines_of(text);
  // Printing the whole text on a count mismatch shows which line was kept or lost.
  ASSERT_EQ(lines.size(), expected.size()) << text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_THAT(lines[i], HasSubstr(expected[i].target));
    EXPECT_THAT(lines[i], HasSubstr(expected[i].level));
    EXPECT_THAT(lines[i], HasSubstr(expected[i].message));
    EXPECT_THAT(lines[i], ContainsRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]")) << "no time of day";
  }
}

TEST(Logging, InstallingAgainMovesEveryLoggerAndClosesTheOldHandle) {
  PipePair pipe = testing_support::make_pipe();
  ASSERT_TRUE(pipe.read && pipe.write);
  auto& moved = logger("quorv_logtest::moved");

  // After the move this test holds no write end, so only the logger's handle keeps the pipe's
  // writer alive.
  install_file(LogFilter::info(), std::move(pipe.write));
  moved.info("into the pipe");
  const TempFile log("reinstalled.log");
  const auto& path = log.path();
  OwnedHandle file = create_output_file(path);
  ASSERT_TRUE(file);
  install_file(LogFilter::info(), std::move(file));
  moved.info("into the file");

  // The pipe ends only if installing the file closed the handle it took over; otherwise this hangs.
  const std::string piped = testing_support::read_to_end(pipe.read.get());
  EXPECT_THAT(piped, HasSubstr("into the pipe"));
  EXPECT_THAT(piped, Not(HasSubstr("into the file")));
  const std::string written = read_file(path);
  EXPECT_THAT(written, HasSubstr("into the file"));
  EXPECT_THAT(written, Not(HasSubstr("into the pipe")));
}

// Runs `body` with the process's standard output going to a file and returns what it wrote.
template <class Body>
std::string capture_stdout(Body body) {
  const TempFile capture_file("stdout.txt");
  const auto& path = capture_file.path();
  // Flushes first, so output buffered before the redirect cannot land in the capture file.
  std::fflush(stdout);
  // Keeps a duplicate of the real standard output so that dup2 can restore it afterwards.
  const int saved = dup(STDOUT_FILENO);
  FILE* capture = std::fopen(path.c_str(), "wb");
  // The failure text contains none of the substrings the callers look for, so their expectations
  // fail instead of the test crashing.
  if (saved < 0 || capture == nullptr) return "cannot capture standard output";
  dup2(fileno(capture), STDOUT_FILENO);
  body();
  // Flushes again, so everything the body wrote reaches the file before the descriptor is switched
  // back.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(capture);
  // Read before capture_file's destructor removes the file on return.
  return read_file(path);
}

TEST(Logging, ConsoleUsesColourCodesOnlyWhenAsked) {
  for (const bool colours : {true, false}) {
    SCOPED_TRACE(colours ? "colours on" : "colours off");
    const std::string text = capture_stdout([&] {
      // Installed inside the body, so the console output is set up while standard output points at
      // the capture file.
      install_console(LogFilter::info(), colours);
      logger("quorv_logtest::console").info("to the console");
      logger("quorv_logtest::console").debug("below the filter");
    });
    EXPECT_THAT(text, HasSubstr("quorv_logtest::console"));
    EXPECT_THAT(text, HasSubstr("to the console"));
    EXPECT_THAT(text, Not(HasSubstr("below the filter")));
    if (colours) {
      EXPECT_THAT(text, HasSubstr("\x1b["));
    } else {
      EXPECT_THAT(text, Not(HasSubstr("\x1b")));
    }
  }
}

struct NoColorCase {
  const char* value;  // null: unset
  bool colours;
};

void PrintTo(const NoColorCase& c, std::ostream* out) {
  *out << (c.value != nullptr ? c.value : "(unset)");
}

class NoColor : public ::testing::TestWithParam<NoColorCase> {};

TEST_P(NoColor, TurnsColoursOffOnlyWhenSetAndNotEmpty) {
  const ScopedEnv env("NO_COLOR", GetParam().value);
  EXPECT_EQ(colours_from_environment(), GetParam().colours);
}

// Any set, non-empty value turns colours off, even "0" or "false"; only an unset or empty variable
// leaves them on.
INSTANTIATE_TEST_SUITE_P(Values, NoColor,
                         ::testing::Values(NoColorCase{nullptr, true}, NoColorCase{"", true},
                                           NoColorCase{"1", false}, NoColorCase{"0", false},
                                           NoColorCase{"false", false}));

}  // namespace
}  // namespace quorv::logging
