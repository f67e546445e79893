/*
 * Checks that LiveCounted, with each type as its own template argument, keeps a separate count of
 * live instances per type that copies raise and destruction lowers.
 */
#include "platform/sim/live_objects.h"

#include <gtest/gtest.h>

#include <optional>

namespace winsim {
namespace {

struct Widget : LiveCounted<Widget> {};
struct Gadget : LiveCounted<Gadget> {};

TEST(LiveObjects, CountEachTypeOnItsOwnThroughCopiesAndDestruction) {
  // Widget is compared with its count at the start rather than with zero.
  const auto widgets = LiveCount<Widget>();
  std::optional<Widget> first;
  first.emplace();
  {
    const Widget copy = *first;
    const Gadget other;
    EXPECT_EQ(LiveCount<Widget>(), widgets + 2);
    EXPECT_EQ(LiveCount<Gadget>(), 1);
  }
  EXPECT_EQ(LiveCount<Widget>(), widgets + 1);
  EXPECT_EQ(LiveCount<Gadget>(), 0);
  first.reset();
  EXPECT_EQ(LiveCount<Widget>(), widgets);
}

}  // namespace
}  // namespace winsim
