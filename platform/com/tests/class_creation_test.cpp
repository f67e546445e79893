// CoCreateInstance's answers that do not depend on which classes are installed.

#include <gtest/gtest.h>

#include <thread>

#include "platform/com.h"

namespace {

// A class id nobody registers.
constexpr GUID kUnknownClass = {0x0badc1a5, 0x5eed, 0x4a11, {0x9b, 0x1e, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};

HRESULT CreateUnknown(IUnknown** object) {
  return CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown),
                          reinterpret_cast<void**>(object));
}

TEST(CoCreateInstance, NeedsAnApartmentAndAnswersAnUnknownClassAsNotRegistered) {
  // A thread of its own: no apartment of the test runner's threads leaks in.
  std::thread([] {
    IUnknown* object = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(CreateUnknown(&object), CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);

    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    object = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(CreateUnknown(&object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), nullptr),
              E_POINTER);
    CoUninitialize();
  }).join();
}

}  // namespace
