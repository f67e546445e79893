// The kernel-streaming identifier and the codes a camera's IKsControl answers with, as the SDK has them.

#include "platform/ks_control.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

static_assert(sizeof(KSIDENTIFIER) == 24 && alignof(KSIDENTIFIER) == 8);
static_assert(offsetof(KSIDENTIFIER, Set) == 0 && offsetof(KSIDENTIFIER, Id) == 16 &&
              offsetof(KSIDENTIFIER, Flags) == 20);

TEST(KsControl, ASetThatIsNotThereIsTheWin32CodeAsAnHResult) {
  EXPECT_EQ(ERROR_SET_NOT_FOUND, 1170u);
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND), static_cast<HRESULT>(0x80070492));
  EXPECT_EQ(__uuidof(IKsControl).Data1, 0x28F54685u);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, static_cast<HRESULT>(0x80040111));
}

}  // namespace
