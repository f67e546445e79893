// Every kind of handle the programs hold answers the same generic calls: waits, duplication and close.

#include <platform/win32.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

// One handle of a kind, and how to make its object signalled.
struct KindUnderTest {
  OwnedHandle handle;
  bool signalled_from_start = true;
  std::function<void()> signal = [] {};
  std::shared_ptr<void> keep_alive;  // what the handle depends on, released last
};

// A child that lives until the returned pipe's write end is closed.
struct LivingChild {
  ChildHandles handles;
  OwnedHandle lifeline;
};

std::shared_ptr<LivingChild> start_living_child() {
  PipePair lifeline = make_pipe(PipeInheritance::ReadEnd);
  PROCESS_INFORMATION process;
  EXPECT_TRUE(start_process(nullptr, child_command(TEXT("drain ") + handle_value(lifeline.read.get())), TRUE,
                            nullptr, process))
      << GetLastError();
  return std::make_shared<LivingChild>(LivingChild{own(process), std::move(lifeline.write)});
}

KindUnderTest pipe_end(bool read_end) {
  auto pipe = std::make_shared<PipePair>(make_pipe());
  KindUnderTest kind;
  kind.handle = std::move(read_end ? pipe->read : pipe->write);
  kind.keep_alive = pipe;
  return kind;
}

KindUnderTest file() {
  const auto path = std::make_shared<std::filesystem::path>(
      std::filesystem::path(::testing::TempDir()) /
      ("quorv_handle_kinds_" + std::to_string(GetCurrentProcessId()) + ".txt"));
  KindUnderTest kind;
  kind.handle.reset(CreateFileW(widen(path->string()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(kind.handle) << GetLastError();
  kind.keep_alive = std::shared_ptr<void>(nullptr, [path](void*) { std::filesystem::remove(*path); });
  return kind;
}

// A process and its main thread are signalled when the process ends.
KindUnderTest child_part(bool thread) {
  auto child = start_living_child();
  KindUnderTest kind;
  kind.handle = std::move(thread ? child->handles.thread : child->handles.process);
  kind.signalled_from_start = false;
  kind.signal = [child] { child->lifeline.reset(); };
  kind.keep_alive = child;
  return kind;
}

struct KindCase {
  const char* name;
  std::function<KindUnderTest()> make;
};

void PrintTo(const KindCase& c, std::ostream* out) {
  *out << c.name;
}

class HandleKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(HandleKind, WaitsDuplicatesAndClosesThroughTheGenericCalls) {
  KindUnderTest kind = GetParam().make();
  ASSERT_TRUE(kind.handle);
  EXPECT_EQ(WaitForSingleObject(kind.handle.get(), 0),
            kind.signalled_from_start ? WAIT_OBJECT_0 : WAIT_TIMEOUT);

  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), kind.handle.get(), GetCurrentProcess(), &duplicate, 0,
                              FALSE, DUPLICATE_SAME_ACCESS))
      << GetLastError();
  const OwnedHandle duplicate_owner(duplicate);
  EXPECT_NE(duplicate, kind.handle.get());

  kind.signal();
  EXPECT_EQ(WaitForSingleObject(duplicate, INFINITE), WAIT_OBJECT_0) << "the duplicate names the same object";
  EXPECT_EQ(WaitForSingleObject(kind.handle.get(), 0), WAIT_OBJECT_0) << "a signalled object stays signalled";

  const HANDLE value = kind.handle.release();
  EXPECT_TRUE(CloseHandle(value));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(value)) << "a handle closes once";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0) << "the duplicate outlives the original";
}

INSTANTIATE_TEST_SUITE_P(Kinds, HandleKind,
                         ::testing::Values(KindCase{"PipeReadEnd", [] { return pipe_end(true); }},
                                           KindCase{"PipeWriteEnd", [] { return pipe_end(false); }},
                                           KindCase{"File", file},
                                           KindCase{"Process", [] { return child_part(false); }},
                                           KindCase{"Thread", [] { return child_part(true); }}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WaitForMultipleObjects, AnswersTheFirstSignalledOneOrWaitsForAll) {
  auto child = start_living_child();
  PipePair pipe = make_pipe();
  const HANDLE both[] = {child->handles.process.get(), pipe.read.get()};

  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  child->lifeline.reset();
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
}

TEST(WaitForMultipleObjects, RefusesBadCountsAndBadHandles) {
  PipePair pipe = make_pipe();
  HANDLE handles[MAXIMUM_WAIT_OBJECTS + 1] = {};
  for (HANDLE& handle : handles) handle = pipe.read.get();
  for (const DWORD count : {DWORD{0}, DWORD{MAXIMUM_WAIT_OBJECTS + 1}}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForMultipleObjects(count, handles, FALSE, 0), WAIT_FAILED) << count;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << count;
  }
  const HANDLE with_null[] = {pipe.read.get(), nullptr};
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(WaitForMultipleObjects(2, with_null, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(DuplicateHandle, MakesAnInheritableCopyForAChildAndCanCloseTheSource) {
  PipePair pipe = make_pipe();
  HANDLE inheritable = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), pipe.write.get(), GetCurrentProcess(), &inheritable, 0,
                              TRUE, DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  // The source is gone with the duplication (its value may even be the duplicate's now).
  (void)pipe.write.release();
  OwnedHandle child_end(inheritable);
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(child_end.get(), &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  PROCESS_INFORMATION process;
  ASSERT_TRUE(start_process(nullptr,
                            child_command(TEXT("write ") + handle_value(child_end.get()) + TEXT(" copy")),
                            TRUE, nullptr, process));
  child_end.reset();
  // The pipe can only end here if the closed source no longer holds it open.
  EXPECT_EQ(read_pipe_to_end(pipe.read.get()), "copy");
  EXPECT_EQ(wait_for_exit(process), 0u);
}

}  // namespace
}  // namespace winsim::testing
