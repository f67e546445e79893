#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com.h"

namespace {

struct ApartmentCase {
  const char* name;
  std::vector<DWORD> kinds;       // CoInitializeEx calls, in order, on one new thread
  std::vector<HRESULT> expected;  // what each returns
};

void PrintTo(const ApartmentCase& c, std::ostream* out) {
  *out << c.name;
}

class Apartment : public ::testing::TestWithParam<ApartmentCase> {};

// Each case runs on a thread of its own, so no apartment of the test runner's threads leaks in.
TEST_P(Apartment, InitializationAnswersByTheThreadsApartment) {
  const ApartmentCase& c = GetParam();
  std::vector<HRESULT> results;
  std::thread([&] {
    for (DWORD kind : c.kinds) results.push_back(CoInitializeEx(nullptr, kind));
    for (HRESULT hr : results) {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  }).join();
  EXPECT_EQ(results, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, Apartment,
                         ::testing::Values(ApartmentCase{"FirstJoins", {COINIT_MULTITHREADED}, {S_OK}},
                                           ApartmentCase{"SameKindAgainCounts",
                                                         {COINIT_MULTITHREADED, COINIT_MULTITHREADED},
                                                         {S_OK, S_FALSE}},
                                           ApartmentCase{"OtherKindIsRefused",
                                                         {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED,
                                                          COINIT_APARTMENTTHREADED},
                                                         {S_OK, RPC_E_CHANGED_MODE, S_FALSE}},
                                           ApartmentCase{"MultithreadedThenSingle",
                                                         {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED},
                                                         {S_OK, RPC_E_CHANGED_MODE}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Apartment, LeavingTheLastInitializationAllowsTheOtherKind) {
  HRESULT first = E_FAIL;
  HRESULT second = E_FAIL;
  std::thread([&] {
    first = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoUninitialize();
    second = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(second)) CoUninitialize();
  }).join();
  EXPECT_EQ(first, S_OK);
  EXPECT_EQ(second, S_OK);
}

}  // namespace
