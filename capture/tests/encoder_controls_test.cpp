#include "windows/processing/encoder_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "scripted_encoder.h"

namespace quorv::capture {
namespace {

using encode::EncoderControl;
using encode::EncoderError;
using encode::InvalidateReferences;
using encode::ReferenceInvalidation;

struct MergeCase {
  const char* name;
  std::vector<InvalidateReferences> commands;
  ReferenceInvalidation expected;
};

void PrintTo(const MergeCase& c, std::ostream* out) {
  *out << c.name;
}

class InvalidationMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(InvalidationMerge, WidensTheLostRangeAndKeepsAnAnchorBeforeIt) {
  PendingControls pending;
  for (const auto& command : GetParam().commands) pending.add(command);
  ASSERT_TRUE(pending.invalidation.has_value());
  EXPECT_EQ(*pending.invalidation, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, InvalidationMerge,
    ::testing::Values(
        MergeCase{"One", {{10, 12, 8}}, {true, 8, 10, 12}},
        MergeCase{"OneWithoutAnchor", {{10, 12, std::nullopt}}, {false, 0, 10, 12}},
        // The first command's anchor is taken as it is, even inside the lost range.
        MergeCase{"FirstAnchorInsideItsRange", {{10, 12, 11}}, {true, 11, 10, 12}},
        MergeCase{"LaterAnchorStillBeforeTheLoss", {{10, 12, 8}, {11, 15, 9}}, {true, 9, 10, 15}},
        MergeCase{"OlderAnchorDoesNotReplace", {{10, 12, 8}, {11, 15, 7}}, {true, 8, 10, 15}},
        MergeCase{"AnchorInsideTheLossDoesNotReplace", {{10, 12, 8}, {11, 15, 13}}, {true, 8, 10, 15}},
        MergeCase{"MissingAnchorKeepsTheOld", {{10, 12, 8}, {11, 15, std::nullopt}}, {true, 8, 10, 15}},
        // An earlier loss swallows the anchor: the next command's anchor decides.
        MergeCase{"LossReachesBackPastTheAnchor", {{10, 12, 8}, {5, 6, 4}}, {true, 4, 5, 12}},
        MergeCase{"LossPastTheAnchorWithoutANewOne", {{10, 12, 8}, {5, 6, std::nullopt}}, {false, 0, 5, 12}},
        MergeCase{"LossPastTheAnchorAndTheNewOne", {{10, 12, 8}, {5, 6, 7}}, {false, 7, 5, 12}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PendingControls, TheLastRateControlWinsAndFrameIntervalsAreLeftToTheReader) {
  auto [sender, receiver] = make_unbounded_channel<EncoderControl>();
  sender.send(encode::SetRateControl{encode::BitrateControl{1000}});
  sender.send(encode::SetFrameInterval{3});
  sender.send(encode::SetRateControl{encode::ConstantQpControl{30}});
  sender.send(encode::RefreshLongTermReference{});
  const PendingControls pending = take_pending_controls(receiver);
  EXPECT_EQ(pending.rate_control, (encode::RateControl{encode::ConstantQpControl{30}}));
  EXPECT_TRUE(pending.refresh_requested);
  EXPECT_FALSE(pending.keyframe_requested);
  EXPECT_FALSE(pending.invalidation.has_value());
  EXPECT_FALSE(receiver.try_recv().has_value()) << "every pending command was taken";
}

struct ApplyCase {
  const char* name;
  std::vector<EncoderControl> commands;
  bool fail_rate, fail_keyframe, fail_invalidation;
  std::vector<std::string> calls;
  const char* error;  // null: success
};

void PrintTo(const ApplyCase& c, std::ostream* out) {
  *out << c.name;
}

class ApplyControls : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyControls, AsksTheEncoderInItsOrder) {
  const auto& c = GetParam();
  PendingControls pending;
  for (const auto& command : c.commands) pending.add(command);
  auto record = std::make_shared<testing::ScriptedEncoder::Record>();
  testing::ScriptedEncoder encoder(record, {.fail_rate_control = c.fail_rate,
                                            .fail_keyframe = c.fail_keyframe,
                                            .fail_invalidation = c.fail_invalidation});
  const auto applied = apply_controls(encoder, pending);
  EXPECT_EQ(record->calls(), c.calls);
  if (c.error == nullptr) {
    EXPECT_TRUE(applied.has_value()) << applied.error();
  } else {
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(), EncoderError(EncoderError::Failed{c.error}));
  }
}

const EncoderControl kKeyframe = encode::RequestKeyframe{};
const EncoderControl kLost = InvalidateReferences{10, 12, 8};
const EncoderControl kRefresh = encode::RefreshLongTermReference{};
const EncoderControl kRate = encode::SetRateControl{encode::BitrateControl{2000000}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyControls,
    ::testing::Values(
        ApplyCase{"Nothing", {}, false, false, false, {}, nullptr},
        ApplyCase{"KeyframeWinsOverInvalidationAndRefresh",
                  {kLost, kRefresh, kKeyframe},
                  false,
                  false,
                  false,
                  {"keyframe"},
                  nullptr},
        ApplyCase{"RateFirst", {kKeyframe, kRate}, false, false, false, {"rate", "keyframe"}, nullptr},
        ApplyCase{"FailingRateEndsAtOnce", {kRate, kKeyframe}, true, false, false, {"rate"}, "rate refused"},
        ApplyCase{"FailingKeyframe", {kKeyframe}, false, true, false, {"keyframe"}, "keyframe refused"},
        ApplyCase{
            "InvalidationBeforeRefresh", {kRefresh, kLost}, false, false, false, {"invalidate"}, nullptr},
        ApplyCase{"FailedInvalidationRepairedByAKeyframe",
                  {kLost},
                  false,
                  false,
                  true,
                  {"invalidate", "keyframe"},
                  nullptr},
        ApplyCase{"FailedInvalidationAndKeyframeReportTheInvalidation",
                  {kLost},
                  false,
                  true,
                  true,
                  {"invalidate", "keyframe"},
                  "invalidate refused"},
        ApplyCase{"RefreshAlone", {kRefresh}, false, false, false, {"refresh"}, nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quorv::capture
