#include <platform/win32.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

// Long enough for any machine to start a child; the waits end as soon as the event is set.
constexpr DWORD kGenerousMilliseconds = 30000;

OwnedHandle create_event(const WideString& name, BOOL manual_reset, BOOL initially_set) {
  OwnedHandle event(CreateEventW(nullptr, manual_reset, initially_set, name.c_str()));
  EXPECT_TRUE(event) << GetLastError();
  return event;
}

TEST(Events, AChildSettingTheNamedEventWakesTheParentsWait) {
  const WideString name = unique_object_name("Local\\", "event");
  const OwnedHandle event = create_event(name, FALSE, FALSE);
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr, child_command(TEXT("set-event ") + name), FALSE, nullptr, process))
      << GetLastError();
  EXPECT_EQ(WaitForSingleObject(event.get(), kGenerousMilliseconds), WAIT_OBJECT_0);
  EXPECT_EQ(wait_for_exit(process), ERROR_SUCCESS);
  // The wait took the signal of the auto-reset event.
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
}

struct ResetCase {
  const char* name;
  BOOL manual_reset;
  DWORD second_wait;
};

void PrintTo(const ResetCase& c, std::ostream* out) {
  *out << c.name;
}

class EventReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(EventReset, AWaitTakesTheSignalOnlyOfAnAutoResetEvent) {
  const auto& c = GetParam();
  for (const WideString& name : {WideString(), unique_object_name("", "reset")}) {
    const OwnedHandle event(
        CreateEventW(nullptr, c.manual_reset, TRUE, name.empty() ? nullptr : name.c_str()));
    ASSERT_TRUE(event) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), c.second_wait);
    EXPECT_TRUE(ResetEvent(event.get()));
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event.get()));
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EventReset,
                         ::testing::Values(ResetCase{"ManualReset", TRUE, WAIT_OBJECT_0},
                                           ResetCase{"AutoReset", FALSE, WAIT_TIMEOUT}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Events, SettingAnAutoResetEventReleasesOneWaiter) {
  const OwnedHandle event = create_event(unique_object_name("", "one"), FALSE, FALSE);
  DWORD results[2] = {};
  std::thread first([&] { results[0] = WaitForSingleObject(event.get(), 2000); });
  std::thread second([&] { results[1] = WaitForSingleObject(event.get(), 2000); });
  EXPECT_TRUE(SetEvent(event.get()));
  first.join();
  second.join();
  EXPECT_EQ((results[0] == WAIT_OBJECT_0) + (results[1] == WAIT_OBJECT_0), 1);
  EXPECT_EQ((results[0] == WAIT_TIMEOUT) + (results[1] == WAIT_TIMEOUT), 1);
}

TEST(Events, AWaitForAnyReportsTheEventThatWasSet) {
  const OwnedHandle first = create_event(unique_object_name("", "first"), TRUE, FALSE);
  const OwnedHandle second = create_event(unique_object_name("", "second"), TRUE, FALSE);
  const HANDLE both[] = {first.get(), second.get()};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  std::thread setter([&] { SetEvent(second.get()); });
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kGenerousMilliseconds), WAIT_OBJECT_0 + 1);
  setter.join();
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(first.get()));
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
}

TEST(Events, CreatingAnExistingNameOpensThatEventAsItIs) {
  const WideString name = unique_object_name("Global\\", "existing");
  const OwnedHandle first = create_event(name, TRUE, TRUE);
  const OwnedHandle second = create_event(name, FALSE, FALSE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Still set, and still manual reset.
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_OBJECT_0);
}

TEST(Events, OpeningANameNobodyHoldsFails) {
  const WideString name = unique_object_name("", "missing");
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  create_event(name, TRUE, FALSE).reset();
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Events, TheNameGoesWithAProcessThatEndsWithoutClosingIt) {
  const WideString name = unique_object_name("Local\\", "left");
  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr, child_command(TEXT("leave-event ") + name), FALSE, nullptr, process))
      << GetLastError();
  ASSERT_EQ(wait_for_exit(process), ERROR_SUCCESS);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  const OwnedHandle created = create_event(name, TRUE, FALSE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST(Events, ANameOfAnotherKindOfObjectIsRefused) {
  const WideString name = unique_object_name("", "mapping");
  const OwnedHandle mapping(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()));
  ASSERT_TRUE(mapping) << GetLastError();
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

struct RightsCase {
  const char* name;
  DWORD access;
  bool can_set;
  bool can_wait;
};

void PrintTo(const RightsCase& c, std::ostream* out) {
  *out << c.name;
}

class OpenedEventRights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(OpenedEventRights, AllowOnlyWhatWasAskedFor) {
  const auto& c = GetParam();
  const WideString name = unique_object_name("", "rights");
  const OwnedHandle created = create_event(name, TRUE, FALSE);
  const OwnedHandle opened(OpenEventW(c.access, FALSE, name.c_str()));
  ASSERT_TRUE(opened) << GetLastError();

  EXPECT_EQ(SetEvent(opened.get()), c.can_set ? TRUE : FALSE);
  if (!c.can_set) {
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SetEvent(created.get()));
  }
  EXPECT_EQ(WaitForSingleObject(opened.get(), 0), c.can_wait ? WAIT_OBJECT_0 : WAIT_FAILED);
  if (!c.can_wait) {
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenedEventRights,
                         ::testing::Values(RightsCase{"SynchronizeOnly", SYNCHRONIZE, false, true},
                                           RightsCase{"ModifyStateOnly", EVENT_MODIFY_STATE, true, false},
                                           RightsCase{"Both", SYNCHRONIZE | EVENT_MODIFY_STATE, true, true},
                                           RightsCase{"All", EVENT_ALL_ACCESS, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace winsim::testing
