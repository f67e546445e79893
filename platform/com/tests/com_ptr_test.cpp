#include "platform/com.h"

#include <gtest/gtest.h>
#include <platform/testing/stand_in_only.h>

#include <utility>

#include "test_objects.h"

namespace {

using comtest::LabelledSquare;
using comtest::RefCount;
using Microsoft::WRL::ComPtr;

class ComPtrTest : public ::testing::Test {
 protected:
  void SetUp() override { polygon_ = quorv::com::Make<LabelledSquare>().Detach(); }
  void TearDown() override {
    EXPECT_EQ(polygon_->Release(), 0u) << "the test left references behind";
    EXPECT_EQ(LabelledSquare::Live(), live_before_);
  }

  int live_before_ = LabelledSquare::Live();
  IPolygon* polygon_ = nullptr;  // the test's own reference, released in TearDown
};

TEST_F(ComPtrTest, TakingARawPointerAddsAReferenceAndDestructionDropsIt) {
  {
    ComPtr<IPolygon> held(polygon_);
    EXPECT_EQ(RefCount(polygon_), 2u);
    ComPtr<IShape> as_base(polygon_);
    EXPECT_EQ(RefCount(polygon_), 3u);
  }
  EXPECT_EQ(RefCount(polygon_), 1u);
}

TEST_F(ComPtrTest, CopiesAddReferencesAndMovesTransferThem) {
  ComPtr<IPolygon> first(polygon_);
  ComPtr<IPolygon> copy(first);
  ComPtr<IShape> converted(first);
  EXPECT_EQ(RefCount(polygon_), 4u);

  ComPtr<IPolygon> moved(std::move(copy));
  ComPtr<IShape> moved_converted(std::move(moved));
  EXPECT_EQ(RefCount(polygon_), 4u);
  EXPECT_FALSE(copy);
  EXPECT_FALSE(moved);
  EXPECT_EQ(moved_converted.Get(), static_cast<IShape*>(polygon_));

  ComPtr<IPolygon> assigned;
  assigned = first;
  EXPECT_EQ(RefCount(polygon_), 5u);
  ComPtr<IPolygon>& alias = assigned;
  assigned = alias;
  EXPECT_EQ(RefCount(polygon_), 5u) << "self-assignment changes nothing";
  EXPECT_EQ(assigned.Get(), polygon_);

  first = nullptr;
  converted = nullptr;
  moved_converted = nullptr;
  assigned = nullptr;
  EXPECT_EQ(RefCount(polygon_), 1u);
}

// Code that builds for both sides must not rely on this: mingw-w64's ComPtr copies in move assignment.
TEST_F(ComPtrTest, MoveAssignmentTransfersTheReferenceAndEmptiesTheSource) {
  QUORV_STAND_IN_ONLY("mingw-w64's ComPtr copies in move assignment");
  ComPtr<IPolygon> first(polygon_);
  ComPtr<IPolygon> assigned(polygon_);
  assigned = std::move(first);
  EXPECT_EQ(RefCount(polygon_), 2u) << "move assignment over a held reference releases that one";
  EXPECT_FALSE(first);
  ComPtr<IPolygon>& alias = assigned;
  assigned = std::move(alias);
  EXPECT_EQ(RefCount(polygon_), 2u) << "self-move changes nothing";
  EXPECT_EQ(assigned.Get(), polygon_);
}

// Writing a reference through the out-parameter slot takes it over, which is how code adopts a
// reference on both builds.
TEST_F(ComPtrTest, TakingOverThroughTheSlotAndDetachMoveOwnershipWithoutCounting) {
  ComPtr<IPolygon> held;
  polygon_->AddRef();
  *held.ReleaseAndGetAddressOf() = polygon_;
  EXPECT_EQ(RefCount(polygon_), 2u);

  IPolygon* raw = held.Detach();
  EXPECT_FALSE(held);
  EXPECT_EQ(RefCount(polygon_), 2u);

  ComPtr<IPolygon> other(polygon_);
  *other.ReleaseAndGetAddressOf() = raw;
  EXPECT_EQ(RefCount(polygon_), 2u) << "taking over releases the reference held before";
}

TEST_F(ComPtrTest, OutParameterAccessorsReleaseOnlyWhenAsked) {
  ComPtr<IPolygon> held(polygon_);
  EXPECT_EQ(*held.GetAddressOf(), polygon_);
  EXPECT_EQ(RefCount(polygon_), 2u);

  IPolygon** slot = held.ReleaseAndGetAddressOf();
  EXPECT_EQ(*slot, nullptr);
  EXPECT_EQ(RefCount(polygon_), 1u);

  ASSERT_EQ(polygon_->QueryInterface(IID_PPV_ARGS(slot)), S_OK);
  EXPECT_EQ(held.Get(), polygon_);
  EXPECT_EQ(RefCount(polygon_), 2u);
}

TEST_F(ComPtrTest, ResetReportsTheCountLeft) {
  ComPtr<IPolygon> held(polygon_);
  EXPECT_EQ(held.Reset(), 1u);
  EXPECT_FALSE(held);
  EXPECT_EQ(held.Reset(), 0u) << "nothing held, nothing released";
}

TEST_F(ComPtrTest, AsQueriesTheObjectAndFillsTheTarget) {
  ComPtr<IPolygon> held(polygon_);
  ComPtr<ILabel> label;
  ASSERT_EQ(held.As(&label), S_OK);
  EXPECT_EQ(label->Length(), 6);
  EXPECT_EQ(RefCount(polygon_), 3u);

  ComPtr<INeverImplemented> missing;
  EXPECT_EQ(held.As(&missing), E_NOINTERFACE);
  EXPECT_FALSE(missing);

  ComPtr<ILabel> replaced(label);
  EXPECT_EQ(held.As(&replaced), S_OK);
  EXPECT_EQ(RefCount(polygon_), 4u) << "the target's old reference is released";

  EXPECT_EQ(label.As(&label), S_OK);
  EXPECT_EQ(RefCount(polygon_), 4u) << "querying into itself keeps one reference";
}

TEST_F(ComPtrTest, CopyToHandsTheCallerItsOwnReference) {
  ComPtr<IPolygon> held(polygon_);
  IPolygon* same = nullptr;
  ASSERT_EQ(held.CopyTo(&same), S_OK);
  EXPECT_EQ(same, polygon_);
  EXPECT_EQ(RefCount(polygon_), 3u);
  same->Release();

  ILabel* label = nullptr;
  ASSERT_EQ(held.CopyTo(&label), S_OK);
  EXPECT_EQ(label->Length(), 6);
  EXPECT_EQ(RefCount(polygon_), 3u);
  label->Release();

  INeverImplemented* missing = reinterpret_cast<INeverImplemented*>(0x1);
  EXPECT_EQ(held.CopyTo(&missing), E_NOINTERFACE);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(ComPtrTest, ComparesByObjectPointer) {
  ComPtr<IPolygon> held(polygon_);
  ComPtr<IShape> base(held);
  ComPtr<IPolygon> empty;
  EXPECT_TRUE(held == base);
  EXPECT_TRUE(base == held);
  EXPECT_FALSE(held == empty);
  EXPECT_TRUE(empty == nullptr);
  EXPECT_TRUE(held != nullptr);
}

}  // namespace
