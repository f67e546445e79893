// A pad's interrupt endpoints: the start-up messages, reports handed over once each, the one answer on
// endpoint 0x83, and the LED and rumble commands the host reads back.

#include <gtest/gtest.h>

#include <chrono>

#include "pad_fixture.h"

namespace gamepad_test {
namespace {

using namespace std::chrono_literals;

const std::vector<std::vector<UCHAR>> kStartup = {
    {0x01, 0x03, 0x0E},
    {0x02, 0x03, 0x00},
    {0x03, 0x03, 0x03},
    {0x08, 0x03, 0x00},
    {0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0xE4, 0xF2, 0xB3, 0xF8, 0x49, 0xF3, 0xB0, 0xFC},
    {0x01, 0x03, 0x03},
};

std::vector<UCHAR> ReportMessage(const XUSB_REPORT& report) {
  std::vector<UCHAR> message(2 + sizeof(report));
  message[1] = 0x14;
  std::memcpy(message.data() + 2, &report, sizeof(report));
  return message;
}

const XUSB_REPORT kFirst{0x0001, 0x10, 0x20, 100, -100, 200, -200};
const XUSB_REPORT kSecond{0x8000, 0xFF, 0x00, -32768, 32767, 0, 1};
const XUSB_REPORT kThird{0x0F0F, 0x01, 0x02, 3, 4, 5, 6};

TEST_F(PadTest, SixStartupMessagesInOrderThenTheReadWaitsForAReport) {
  for (const auto& message : kStartup) {
    auto transfer = ReadOn(kPipe81);
    ASSERT_EQ(Submit(&transfer->urb).status, STATUS_SUCCESS);
    EXPECT_EQ(transfer->urb.UrbHeader.Status, USBD_STATUS_SUCCESS);
    EXPECT_EQ(transfer->Received(), message);
  }
  auto seventh = ReadOn(kPipe81);
  auto pending = SubmitPending(&seventh->urb);
  EXPECT_FALSE(pending->WaitFor(50ms).has_value());

  ASSERT_EQ(Report(owner_, kFirst), STATUS_SUCCESS);
  ASSERT_EQ(pending->Wait().status, STATUS_SUCCESS);
  EXPECT_EQ(seventh->Received(), ReportMessage(kFirst));
  EXPECT_EQ(seventh->urb.UrbHeader.Status, USBD_STATUS_SUCCESS);
}

TEST_F(PadTest, AStartupMessageTooLongForTheBufferStillCounts) {
  for (int i = 0; i < 4; ++i) {
    auto transfer = ReadOn(kPipe81);
    ASSERT_EQ(Submit(&transfer->urb).status, STATUS_SUCCESS);
  }
  auto short_read = ReadOn(kPipe81, 3);
  EXPECT_EQ(Submit(&short_read->urb).status, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(short_read->urb.UrbHeader.Status, USBD_STATUS_INVALID_URB_FUNCTION);
  auto next = ReadOn(kPipe81);
  ASSERT_EQ(Submit(&next->urb).status, STATUS_SUCCESS);
  EXPECT_EQ(next->Received(), kStartup[5]);
}

TEST_F(PadTest, AReportSentBeforeTheReadIsHandedOverAtOnce) {
  PassStartup();
  ASSERT_EQ(Report(owner_, kFirst), STATUS_SUCCESS);
  auto transfer = ReadOn(kPipe81);
  ASSERT_EQ(Submit(&transfer->urb).status, STATUS_SUCCESS);
  EXPECT_EQ(transfer->Received(), ReportMessage(kFirst));
}

TEST_F(PadTest, OnlyTheLatestOfSeveralReportsIsHandedOverAndEachOnlyOnce) {
  PassStartup();
  for (const XUSB_REPORT& report : {kFirst, kSecond, kThird})
    ASSERT_EQ(Report(owner_, report), STATUS_SUCCESS);
  auto transfer = ReadOn(kPipe81);
  ASSERT_EQ(Submit(&transfer->urb).status, STATUS_SUCCESS);
  EXPECT_EQ(transfer->Received(), ReportMessage(kThird));

  // The same report again is no change: nothing new to hand over.
  ASSERT_EQ(Report(owner_, kThird), STATUS_SUCCESS);
  auto again = ReadOn(kPipe81);
  auto pending = SubmitPending(&again->urb);
  EXPECT_FALSE(pending->WaitFor(50ms).has_value());
  pending->Cancel();
  EXPECT_EQ(pending->Wait().status, STATUS_CANCELLED);
}

TEST_F(PadTest, AReportThatDoesNotFitStaysForTheNextRead) {
  PassStartup();
  auto small = ReadOn(kPipe81, 13);
  auto pending = SubmitPending(&small->urb);
  ASSERT_EQ(Report(owner_, kFirst), STATUS_SUCCESS);
  EXPECT_EQ(pending->Wait().status, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(small->urb.UrbHeader.Status, USBD_STATUS_BUFFER_TOO_SMALL);

  auto next = ReadOn(kPipe81);
  ASSERT_EQ(Submit(&next->urb).status, STATUS_SUCCESS);
  EXPECT_EQ(next->Received(), ReportMessage(kFirst));
}

TEST_F(PadTest, EndpointEightyThreeAnswersOnceThenParksUntilAnAbortCancelsRequestAndUrb) {
  auto too_short = ReadOn(kPipe83, 2);
  auto parked_short = SubmitPending(&too_short->urb);
  EXPECT_FALSE(parked_short->WaitFor(20ms).has_value());

  auto first = ReadOn(kPipe83);
  ASSERT_EQ(Submit(&first->urb).status, STATUS_SUCCESS);
  EXPECT_EQ(first->Received(), (std::vector<UCHAR>{0x05, 0x03, 0x00}));

  auto second = ReadOn(kPipe83);
  auto parked = SubmitPending(&second->urb);
  EXPECT_FALSE(parked->WaitFor(50ms).has_value());

  URB abort{};
  abort.UrbHeader.Length = sizeof(_URB_PIPE_REQUEST);
  abort.UrbHeader.Function = URB_FUNCTION_ABORT_PIPE;
  abort.UrbPipeRequest.PipeHandle = reinterpret_cast<USBD_PIPE_HANDLE>(kPipe83);
  ASSERT_EQ(Submit(&abort).status, STATUS_SUCCESS);
  EXPECT_EQ(parked->Wait().status, STATUS_CANCELLED);
  EXPECT_EQ(parked_short->Wait().status, STATUS_CANCELLED);
  // As a hub does, the URB says so too: the class driver reads the outcome there.
  EXPECT_EQ(second->urb.UrbHeader.Status, USBD_STATUS_CANCELED);
  EXPECT_EQ(too_short->urb.UrbHeader.Status, USBD_STATUS_CANCELED);

  // The pad keeps working after an abort.
  PassStartup();
  ASSERT_EQ(Report(owner_, kSecond), STATUS_SUCCESS);
  auto report = ReadOn(kPipe81);
  ASSERT_EQ(Submit(&report->urb).status, STATUS_SUCCESS);
  EXPECT_EQ(report->Received(), ReportMessage(kSecond));
}

TEST_F(PadTest, AReadOnAnotherPipeIsInvalid) {
  auto transfer = ReadOn(0xFFFF0082);
  EXPECT_EQ(Submit(&transfer->urb).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(transfer->urb.UrbHeader.Status, USBD_STATUS_INVALID_URB_FUNCTION);
}

TEST_F(PadTest, RemovingThePadCancelsItsParkedReadsInRequestAndUrb) {
  PassStartup();
  auto transfer = ReadOn(kPipe81);
  auto pending = SubmitPending(&transfer->urb);
  EXPECT_FALSE(pending->WaitFor(20ms).has_value());
  Close(owner_);
  EXPECT_EQ(pending->Wait().status, STATUS_CANCELLED);
  EXPECT_EQ(transfer->urb.UrbHeader.Status, USBD_STATUS_CANCELED);
  EXPECT_TRUE(Pads().empty());
}

struct OutputCase {
  const char* name;
  std::vector<UCHAR> bytes;
  LONG led;
  UCHAR large;
  UCHAR small;
  ULONGLONG sequence;
};

class OutputCommands : public PadTest, public testing::WithParamInterface<OutputCase> {};

TEST_P(OutputCommands, ReachTheHostThroughGetState) {
  const OutputCase& check = GetParam();
  auto transfer = InterruptTransfer(kPipe01, false, check.bytes);
  ASSERT_EQ(Submit(&transfer->urb).status, STATUS_SUCCESS);
  EXPECT_EQ(transfer->urb.UrbBulkOrInterruptTransfer.TransferBufferLength, check.bytes.size());
  const QUORV_XUSB_STATE state = StateOf(GetState(owner_));
  EXPECT_EQ(state.LedSlot, check.led);
  EXPECT_EQ(state.LargeMotor, check.large);
  EXPECT_EQ(state.SmallMotor, check.small);
  EXPECT_EQ(state.OutputSequence, check.sequence);
}

INSTANTIATE_TEST_SUITE_P(
    Pad, OutputCommands,
    testing::Values(
        OutputCase{"FirstLed", {0x01, 0x03, 0x02}, 0, 0, 0, 1},
        OutputCase{"FourthLed", {0x01, 0x03, 0x05}, 3, 0, 0, 1},
        OutputCase{"LedBeyondFour", {0x01, 0x03, 0x06}, -1, 0, 0, 0},
        OutputCase{"LedPatternBelowTwo", {0x01, 0x03, 0x01}, -1, 0, 0, 0},
        OutputCase{"OtherThreeBytes", {0x02, 0x03, 0x02}, -1, 0, 0, 0},
        OutputCase{"Rumble", {0x00, 0x08, 0x00, 0x40, 0x80, 0x00, 0x00, 0x00}, -1, 0x40, 0x80, 1},
        OutputCase{"RumbleWhateverItsHead", {0xFF, 0xFF, 0xFF, 0x01, 0x02, 0xFF, 0xFF, 0xFF}, -1, 1, 2, 1},
        OutputCase{"OtherLength", {0x00, 0x08, 0x00, 0x40, 0x80, 0x00, 0x00}, -1, 0, 0, 0}),
    [](const testing::TestParamInfo<OutputCase>& param) { return std::string(param.param.name); });

TEST_F(PadTest, EveryCommandMovesTheOutputSequence) {
  ASSERT_EQ(Write({0x01, 0x03, 0x03}), STATUS_SUCCESS);
  ASSERT_EQ(Write({0x00, 0x08, 0x00, 0x10, 0x20, 0x00, 0x00, 0x00}), STATUS_SUCCESS);
  ASSERT_EQ(Write({0x00, 0x08, 0x00, 0x10, 0x20, 0x00, 0x00, 0x00}), STATUS_SUCCESS);
  const QUORV_XUSB_STATE state = StateOf(GetState(owner_));
  EXPECT_EQ(state.LedSlot, 1);
  EXPECT_EQ(state.OutputSequence, 3u);
}

}  // namespace
}  // namespace gamepad_test
