// Logging state is process-wide, so these tests live in their own program. Each test installs the
// output it reads and uses its own target names.

#include "common/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/system_error.h"
#include "scoped_env.h"

namespace quorv::logging {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ScopedEnv;

// A file under the test's temporary folder, removed again however the test ends.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name)
      : path_(std::filesystem::path(::testing::TempDir()) /
              ("quorv_logging_" + std::to_string(getpid()) + "_" + name)) {}
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Opened the way the helper opens its log file: others may read, write or delete it meanwhile.
HANDLE create_log_file(const std::filesystem::path& path) {
  const auto wide = to_wide(path.string());
  if (!wide) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_pipe_to_end(HANDLE read_end) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr)) text.append(buffer, got);
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  return text;
}

struct ExpectedLine {
  const char* target;
  const char* level;
  const char* message;
};

TEST(Logging, FileOutputFiltersLoggersMadeBeforeAndAfterInstallation) {
  auto& early = logger("quorv_logtest::early");
  auto& other = logger("other_logtest");
  const ScratchFile log("filtered.log");
  const auto& path = log.path();
  const HANDLE file = create_log_file(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const auto filter = LogFilter::parse("warn,quorv_logtest=debug,quorv_logtest::quiet=error");
  ASSERT_TRUE(filter);

  install_file(*filter, file);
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
  ASSERT_EQ(lines.size(), expected.size()) << text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_THAT(lines[i], HasSubstr(expected[i].target));
    EXPECT_THAT(lines[i], HasSubstr(expected[i].level));
    EXPECT_THAT(lines[i], HasSubstr(expected[i].message));
    EXPECT_THAT(lines[i], ContainsRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]")) << "no time of day";
  }
}

TEST(Logging, InstallingAgainMovesEveryLoggerAndClosesTheOldHandle) {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &attributes, 0));
  auto& moved = logger("quorv_logtest::moved");

  install_file(LogFilter::info(), write_end);
  moved.info("into the pipe");
  const ScratchFile log("reinstalled.log");
  const auto& path = log.path();
  const HANDLE file = create_log_file(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  install_file(LogFilter::info(), file);
  moved.info("into the file");

  // The pipe ends only if installing the file closed the handle it took over; otherwise this hangs.
  const std::string piped = read_pipe_to_end(read_end);
  CloseHandle(read_end);
  EXPECT_THAT(piped, HasSubstr("into the pipe"));
  EXPECT_THAT(piped, Not(HasSubstr("into the file")));
  const std::string written = read_file(path);
  EXPECT_THAT(written, HasSubstr("into the file"));
  EXPECT_THAT(written, Not(HasSubstr("into the pipe")));
}

// Runs `body` with the process's standard output going to a file and returns what it wrote.
template <class Body>
std::string capture_stdout(Body body) {
  const ScratchFile capture_file("stdout.txt");
  const auto& path = capture_file.path();
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  FILE* capture = std::fopen(path.c_str(), "wb");
  if (saved < 0 || capture == nullptr) return "cannot capture standard output";
  dup2(fileno(capture), STDOUT_FILENO);
  body();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(capture);
  return read_file(path);
}

TEST(Logging, ConsoleUsesColourCodesOnlyWhenAsked) {
  for (const bool colours : {true, false}) {
    SCOPED_TRACE(colours ? "colours on" : "colours off");
    const std::string text = capture_stdout([&] {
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

INSTANTIATE_TEST_SUITE_P(Values, NoColor,
                         ::testing::Values(NoColorCase{nullptr, true}, NoColorCase{"", true},
                                           NoColorCase{"1", false}, NoColorCase{"0", false},
                                           NoColorCase{"false", false}));

}  // namespace
}  // namespace quorv::logging
