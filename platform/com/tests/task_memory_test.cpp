// The task allocator: blocks that keep their content when they grow, and the null and zero-size rules.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/com.h"

namespace {

TEST(CoTaskMem, ABlockKeepsItsContentWhenItGrows) {
  auto* block = static_cast<std::uint8_t*>(CoTaskMemAlloc(16));
  ASSERT_NE(block, nullptr);
  for (std::uint8_t i = 0; i < 16; ++i) block[i] = i;

  auto* grown = static_cast<std::uint8_t*>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(grown, nullptr);
  for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i);
  std::memset(grown + 16, 0xAB, 4096 - 16);
  CoTaskMemFree(grown);
}

TEST(CoTaskMem, ReallocOfNullAllocatesAndToZeroFrees) {
  void* block = CoTaskMemRealloc(nullptr, 32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);
  CoTaskMemFree(nullptr);
}

}  // namespace
