// HID operations between Windows (the stand-in's HID class) and the host: queuing and hand-over, the
// report ID byte, answers that are cut or filled, ready notifications, input reports, failures on the
// driver's side and close.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vhid_fixture.h"

namespace gamepad_test {
namespace {

using winsim::vhf::OperationType;

constexpr ULONG kAllOperations =
    QUORV_HID_FLAG_GET_FEATURE | QUORV_HID_FLAG_SET_FEATURE | QUORV_HID_FLAG_WRITE_REPORT;
constexpr std::chrono::milliseconds kNoWait{0};

// One vendor-defined application collection with unnumbered output and feature reports of 2 bytes.
const std::vector<UCHAR> kUnnumberedDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                                  0x08, 0x95, 0x02, 0x91, 0x02, 0xB1, 0x02, 0xC0};

struct HandOverCase {
  std::string name;
  const std::vector<UCHAR>* descriptor;
  OperationType type;
  UCHAR report_id;
  std::vector<UCHAR> buffer;
  ULONG host_type;
  ULONG host_length;
  std::vector<UCHAR> payload;
};

const HandOverCase kHandOverCases[] = {
    {"SetFeatureShortOfIdGetsIdInserted",
     &kGamepadDescriptor,
     OperationType::SetFeature,
     3,
     {0xA1, 0xA2, 0xA3, 0xA4},
     QUORV_HID_OPERATION_SET_FEATURE,
     5,
     {0x03, 0xA1, 0xA2, 0xA3, 0xA4}},
    {"SetFeatureWithIdAsIs",
     &kGamepadDescriptor,
     OperationType::SetFeature,
     3,
     {0x03, 0xB1, 0xB2, 0xB3, 0xB4},
     QUORV_HID_OPERATION_SET_FEATURE,
     5,
     {0x03, 0xB1, 0xB2, 0xB3, 0xB4}},
    {"SetFeatureLongerIsCut",
     &kGamepadDescriptor,
     OperationType::SetFeature,
     3,
     {3, 1, 2, 3, 4, 5, 6, 7},
     QUORV_HID_OPERATION_SET_FEATURE,
     5,
     {3, 1, 2, 3, 4}},
    {"OutputShortOfIdGetsIdInserted",
     &kGamepadDescriptor,
     OperationType::WriteReport,
     2,
     {0x40, 0x80},
     QUORV_HID_OPERATION_WRITE_REPORT,
     3,
     {0x02, 0x40, 0x80}},
    {"OutputTwoShortAsIs",
     &kGamepadDescriptor,
     OperationType::WriteReport,
     2,
     {0x40},
     QUORV_HID_OPERATION_WRITE_REPORT,
     1,
     {0x40}},
    {"EmptyOutputHasNoPayload",
     &kUnnumberedDescriptor,
     OperationType::WriteReport,
     0,
     {},
     QUORV_HID_OPERATION_WRITE_REPORT,
     0,
     {}},
    {"UnnumberedOutputNeverGetsId",
     &kUnnumberedDescriptor,
     OperationType::WriteReport,
     0,
     {0x11},
     QUORV_HID_OPERATION_WRITE_REPORT,
     1,
     {0x11}},
    {"GetFeatureAsksDeclaredSizeAtMost",
     &kGamepadDescriptor,
     OperationType::GetFeature,
     3,
     std::vector<UCHAR>(9),
     QUORV_HID_OPERATION_GET_FEATURE,
     5,
     {}},
    {"GetFeatureShorterAsked",
     &kGamepadDescriptor,
     OperationType::GetFeature,
     3,
     std::vector<UCHAR>(2),
     QUORV_HID_OPERATION_GET_FEATURE,
     2,
     {}},
};

class VhidHandOverTest : public VhidTest, public testing::WithParamInterface<HandOverCase> {};

TEST_P(VhidHandOverTest, HostSeesOperation) {
  const HandOverCase& test = GetParam();
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, kAllOperations, *test.descriptor);
  ASSERT_NE(device, nullptr);
  const auto operation = device->Send(test.type, test.report_id, test.buffer);
  PendingControl request(handle, IOCTL_QUORV_HID_GET_OPERATION, {}, 64);
  ASSERT_TRUE(Eventually([&] { return request.Done(); }));
  const ControlResult result = request.Wait();
  const HostOperation seen = ParseOperation(result);
  ASSERT_EQ(seen.status, STATUS_SUCCESS);
  EXPECT_EQ(seen.type, test.host_type);
  EXPECT_EQ(seen.id, QUORV_HID_OPERATION_ID_FLAG | 1);
  EXPECT_EQ(seen.report_id, test.report_id);
  EXPECT_EQ(seen.length, test.host_length);
  EXPECT_EQ(seen.payload, test.payload);
  EXPECT_EQ(seen.information, QUORV_HID_OPERATION_FIXED_SIZE + test.payload.size());
  EXPECT_EQ(result.output[sizeof(QUORV_HID_OPERATION) + test.payload.size()], 0);
  EXPECT_FALSE(operation->Wait(kNoWait).has_value());
  EXPECT_EQ(Complete(handle, seen.id, STATUS_SUCCESS), STATUS_SUCCESS);
  EXPECT_EQ(operation->Wait(kLongWait), STATUS_SUCCESS);
  EXPECT_EQ(Complete(handle, seen.id, STATUS_SUCCESS), STATUS_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Operations, VhidHandOverTest, testing::ValuesIn(kHandOverCases),
                         [](const testing::TestParamInfo<HandOverCase>& test_info) {
                           return test_info.param.name;
                         });

// An operation answered with data. For a get-feature of the 5-byte feature report fewer bytes are
// zero-filled, more are cut, a failure leaves Windows' buffer alone. A set-feature's or output report's
// buffer is the data Windows' caller sent: an answer with data leaves it as it was.
struct AnswerCase {
  std::string name;
  OperationType type;
  UCHAR report_id;
  std::vector<UCHAR> sent;
  NTSTATUS status;
  std::vector<UCHAR> answer;
  std::vector<UCHAR> buffer;
};

const std::vector<UCHAR> kUnanswered(5, 0xEE);

const AnswerCase kAnswerCases[] = {
    {"ShorterIsZeroFilled",
     OperationType::GetFeature,
     3,
     kUnanswered,
     STATUS_SUCCESS,
     {0xAA, 0xBB},
     {0xAA, 0xBB, 0, 0, 0}},
    {"LongerIsCut",
     OperationType::GetFeature,
     3,
     kUnanswered,
     STATUS_SUCCESS,
     {3, 1, 2, 3, 4, 5, 6, 7},
     {3, 1, 2, 3, 4}},
    {"EmptyIsAllZero", OperationType::GetFeature, 3, kUnanswered, STATUS_SUCCESS, {}, {0, 0, 0, 0, 0}},
    {"FailureKeepsBuffer",
     OperationType::GetFeature,
     3,
     kUnanswered,
     STATUS_NOT_SUPPORTED,
     {1, 2},
     kUnanswered},
    {"SetFeatureDataIsLeftAlone",
     OperationType::SetFeature,
     3,
     {3, 1, 2, 3, 4},
     STATUS_SUCCESS,
     {0xAA, 0xBB, 0xCC, 0xDD, 0xEE},
     {3, 1, 2, 3, 4}},
    {"OutputReportIsLeftAlone", OperationType::WriteReport, 2, {2, 7, 8}, STATUS_SUCCESS, {}, {2, 7, 8}},
};

class VhidAnswerTest : public VhidTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(VhidAnswerTest, WindowsGetsAnswer) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, kAllOperations, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  const auto operation = device->Send(GetParam().type, GetParam().report_id, GetParam().sent);
  const HostOperation seen = TakeOperation(handle);
  ASSERT_EQ(seen.status, STATUS_SUCCESS);
  ASSERT_NE(seen.id, 0u);
  EXPECT_EQ(CompleteData(handle, seen.id, GetParam().status, GetParam().answer), STATUS_SUCCESS);
  EXPECT_EQ(operation->Wait(kLongWait), GetParam().status);
  EXPECT_EQ(operation->Buffer(), GetParam().buffer);
}

INSTANTIATE_TEST_SUITE_P(Operations, VhidAnswerTest, testing::ValuesIn(kAnswerCases),
                         [](const testing::TestParamInfo<AnswerCase>& test_info) {
                           return test_info.param.name;
                         });

TEST_F(VhidTest, UndeclaredReportFailsWithoutReachingHost) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, kAllOperations, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Send(OperationType::WriteReport, 7, {7, 1, 2})->Wait(kLongWait), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(device->Send(OperationType::GetFeature, 1, std::vector<UCHAR>(7))->Wait(kLongWait),
            STATUS_UNSUCCESSFUL);
  const auto declared = device->Send(OperationType::SetFeature, 3, {3, 0, 0, 0, 0});
  const HostOperation seen = TakeOperation(handle);
  EXPECT_EQ(seen.type, QUORV_HID_OPERATION_SET_FEATURE);
  // The refused ones used up their sequence numbers.
  EXPECT_EQ(seen.id, QUORV_HID_OPERATION_ID_FLAG | 3);
  EXPECT_EQ(Complete(handle, seen.id, STATUS_SUCCESS), STATUS_SUCCESS);
  EXPECT_EQ(declared->Wait(kLongWait), STATUS_SUCCESS);
}

// Requests parked before operations arrive get them oldest first, and each answer reaches its own
// operation whatever the order.
TEST_F(VhidTest, ParkedRequestsServedInOrder) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, kAllOperations, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  PendingControl first(handle, IOCTL_QUORV_HID_GET_OPERATION, {}, 64);
  PendingControl second(handle, IOCTL_QUORV_HID_GET_OPERATION, {}, 64);
  EXPECT_FALSE(first.Done());
  const auto get = device->Send(OperationType::GetFeature, 3, std::vector<UCHAR>(5));
  const auto set = device->Send(OperationType::SetFeature, 3, {3, 9, 9, 9, 9});
  const HostOperation first_seen = ParseOperation(first.Wait());
  const HostOperation second_seen = ParseOperation(second.Wait());
  EXPECT_EQ(first_seen.type, QUORV_HID_OPERATION_GET_FEATURE);
  EXPECT_EQ(second_seen.type, QUORV_HID_OPERATION_SET_FEATURE);
  EXPECT_EQ(Complete(handle, second_seen.id, STATUS_INVALID_PARAMETER), STATUS_SUCCESS);
  EXPECT_EQ(CompleteData(handle, first_seen.id, STATUS_SUCCESS, {3, 4, 5, 6, 7}), STATUS_SUCCESS);
  EXPECT_EQ(set->Wait(kLongWait), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(get->Wait(kLongWait), STATUS_SUCCESS);
  EXPECT_EQ(get->Buffer(), (std::vector<UCHAR>{3, 4, 5, 6, 7}));
}

TEST_F(VhidTest, TooSmallRequestLeavesOperationQueued) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, kAllOperations, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  const auto operation = device->Send(OperationType::SetFeature, 3, {3, 1, 2, 3, 4});
  const ControlResult short_result =
      Control(handle, IOCTL_QUORV_HID_GET_OPERATION, {}, QUORV_HID_OPERATION_FIXED_SIZE + 4);
  EXPECT_EQ(short_result.status, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(short_result.information, 0u);
  const HostOperation seen = TakeOperation(handle, QUORV_HID_OPERATION_FIXED_SIZE + 5);
  EXPECT_EQ(seen.status, STATUS_SUCCESS);
  EXPECT_EQ(seen.payload, (std::vector<UCHAR>{3, 1, 2, 3, 4}));
}

// With input on demand Windows asks for each input report: the host answers a ready notification with
// the report (VHF then asks again), with nothing, or with a failure (the driver asks again itself).
TEST_F(VhidTest, ReadyNotificationsAndTheirAnswers) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, QUORV_HID_FLAG_INPUT_ON_DEMAND, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  const std::vector<UCHAR> report = {1, 0x0F, 0x00, 0x80, 0x80, 0x7F, 0x7F};

  HostOperation ready = TakeOperation(handle);
  EXPECT_EQ(ready.type, QUORV_HID_OPERATION_GET_INPUT_REPORT);
  EXPECT_EQ(ready.id, 0u);
  EXPECT_EQ(ready.length, 0u);
  EXPECT_EQ(ready.information, QUORV_HID_OPERATION_FIXED_SIZE);
  EXPECT_EQ(CompleteData(handle, 0, STATUS_SUCCESS, report), STATUS_SUCCESS);
  ASSERT_TRUE(device->WaitForInputReports(1, kLongWait));
  EXPECT_EQ(device->InputReports().at(0), (winsim::vhf::InputReport{1, report}));

  EXPECT_EQ(TakeOperation(handle).id, 0u);
  EXPECT_EQ(CompleteData(handle, 0, STATUS_UNSUCCESSFUL, {}), STATUS_SUCCESS);
  EXPECT_EQ(TakeOperation(handle).id, 0u);
  EXPECT_EQ(Complete(handle, 0, STATUS_CANCELLED), STATUS_SUCCESS);
  EXPECT_EQ(TakeOperation(handle).id, 0u);
  EXPECT_EQ(CompleteData(handle, 0, STATUS_SUCCESS, {}), STATUS_SUCCESS);
  EXPECT_EQ(Complete(handle, 0, STATUS_SUCCESS), STATUS_NOT_FOUND);

  const auto get_input = device->Send(OperationType::GetInputReport, 1, std::vector<UCHAR>(7));
  const HostOperation asked = TakeOperation(handle);
  EXPECT_EQ(asked.type, QUORV_HID_OPERATION_GET_INPUT_REPORT);
  EXPECT_NE(asked.id, 0u);
  EXPECT_EQ(asked.report_id, 1);
  EXPECT_EQ(asked.length, 7u);
  EXPECT_EQ(CompleteData(handle, asked.id, STATUS_SUCCESS, report), STATUS_SUCCESS);
  EXPECT_EQ(get_input->Wait(kLongWait), STATUS_SUCCESS);
  EXPECT_EQ(get_input->Buffer(), report);
  EXPECT_EQ(device->ReadyNotifications(), 2u);
  EXPECT_EQ(device->InputReports().size(), 1u);
}

TEST_F(VhidTest, WritesAreInputReports) {
  HANDLE numbered = Open();
  HANDLE unnumbered = Open();
  DWORD written = 0;
  EXPECT_EQ(Write(numbered, {1, 2, 3}, &written), STATUS_INVALID_DEVICE_STATE);
  const auto gamepad = CreateDevice(numbered, 0, kGamepadDescriptor);
  const auto mouse = CreateDevice(unnumbered, 0, kMouseDescriptor);
  ASSERT_NE(gamepad, nullptr);
  ASSERT_NE(mouse, nullptr);
  const std::vector<UCHAR> pad_report = {1, 0xFF, 0x00, 0x10, 0x20, 0x30, 0x40};
  EXPECT_EQ(Write(numbered, pad_report, &written), STATUS_SUCCESS);
  EXPECT_EQ(written, pad_report.size());
  EXPECT_EQ(Write(unnumbered, {1, 2, 3, 4}, &written), STATUS_SUCCESS);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(gamepad->InputReports(), (std::vector<winsim::vhf::InputReport>{{1, pad_report}}));
  EXPECT_EQ(mouse->InputReports(), (std::vector<winsim::vhf::InputReport>{{0, {1, 2, 3, 4}}}));
  winsim::FailCall("VhfReadReportSubmit", static_cast<std::uint32_t>(STATUS_DEVICE_BUSY));
  EXPECT_EQ(Write(unnumbered, {5, 6, 7, 8}, &written), STATUS_DEVICE_BUSY);
  EXPECT_EQ(written, 0u);
}

// Closing a handle cancels what Windows waits for, queued or with the host, cancels the handle's parked
// get-operation requests and removes its device.
TEST_F(VhidTest, CloseCancelsAndRemoves) {
  HANDLE busy = Open();
  HANDLE idle = Open();
  const auto busy_device = CreateDevice(busy, kAllOperations, kGamepadDescriptor);
  const auto idle_device = CreateDevice(idle, kAllOperations, kGamepadDescriptor);
  ASSERT_NE(busy_device, nullptr);
  ASSERT_NE(idle_device, nullptr);
  const auto delivered = busy_device->Send(OperationType::GetFeature, 3, std::vector<UCHAR>(5));
  const auto queued = busy_device->Send(OperationType::WriteReport, 2, {2, 1, 1});
  EXPECT_EQ(TakeOperation(busy).type, QUORV_HID_OPERATION_GET_FEATURE);
  auto parked =
      std::make_unique<PendingControl>(idle, IOCTL_QUORV_HID_GET_OPERATION, std::vector<UCHAR>{}, 64);
  EXPECT_FALSE(parked->Done());

  Close(busy);
  EXPECT_EQ(delivered->Wait(kNoWait), STATUS_CANCELLED);
  EXPECT_EQ(queued->Wait(kNoWait), STATUS_CANCELLED);
  EXPECT_TRUE(busy_device->Deleted());
  EXPECT_FALSE(parked->Done());

  Close(idle);
  EXPECT_EQ(parked->Wait().status, STATUS_CANCELLED);
  EXPECT_TRUE(idle_device->Deleted());
  EXPECT_TRUE(winsim::vhf::Devices().empty());
}

// Operations that Windows sends while the handle closes are all finished towards it: cancelled when the
// close found them queued, too late when they arrived after it took the device, refused by VHF after it.
TEST_F(VhidTest, OperationsRacingCloseAllFinish) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, kAllOperations, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  std::atomic<size_t> sent{0};
  std::vector<std::shared_ptr<winsim::vhf::Operation>> operations;
  std::thread windows([&] {
    while (!device->Deleted()) {
      operations.push_back(device->Send(OperationType::SetFeature, 3, {3, 1, 2, 3, 4}));
      ++sent;
    }
  });
  ASSERT_TRUE(Eventually([&] { return sent.load() >= 20; }));
  Close(handle);
  windows.join();
  for (const auto& operation : operations) {
    const auto status = operation->Wait(kLongWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(*status == STATUS_CANCELLED || *status == STATUS_TOO_LATE ||
                *status == STATUS_INVALID_DEVICE_STATE)
        << std::hex << *status;
  }
}

// The framework's failures while queuing reach Windows as the operation's status; the host never sees
// the operation.
struct QueueFailureCase {
  std::string name;
  const char* call;
  NTSTATUS injected;
  NTSTATUS windows_sees;
};

const QueueFailureCase kQueueFailures[] = {
    {"ObjectCreation", "WdfObjectCreate", STATUS_INSUFFICIENT_RESOURCES, STATUS_UNSUCCESSFUL},
    {"CollectionAdd", "WdfCollectionAdd", STATUS_INSUFFICIENT_RESOURCES, STATUS_INSUFFICIENT_RESOURCES},
};

class VhidQueueFailureTest : public VhidTest, public testing::WithParamInterface<QueueFailureCase> {};

TEST_P(VhidQueueFailureTest, WindowsGetsStatus) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, kAllOperations, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  winsim::FailCall(GetParam().call, static_cast<std::uint32_t>(GetParam().injected));
  EXPECT_EQ(device->Send(OperationType::SetFeature, 3, {3, 1, 2, 3, 4})->Wait(kLongWait),
            GetParam().windows_sees);
  const auto next = device->Send(OperationType::WriteReport, 2, {2, 5, 6});
  EXPECT_EQ(TakeOperation(handle).type, QUORV_HID_OPERATION_WRITE_REPORT);
}

INSTANTIATE_TEST_SUITE_P(Operations, VhidQueueFailureTest, testing::ValuesIn(kQueueFailures),
                         [](const testing::TestParamInfo<QueueFailureCase>& test_info) {
                           return test_info.param.name;
                         });

// A hand-over that cannot move the operation to the delivered ones fails the request and keeps it queued.
TEST_F(VhidTest, FailedHandOverKeepsOperation) {
  HANDLE handle = Open();
  const auto device = CreateDevice(handle, kAllOperations, kGamepadDescriptor);
  ASSERT_NE(device, nullptr);
  const auto operation = device->Send(OperationType::SetFeature, 3, {3, 1, 2, 3, 4});
  winsim::FailCall("WdfCollectionAdd", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  const ControlResult failed = Control(handle, IOCTL_QUORV_HID_GET_OPERATION, {}, 64);
  EXPECT_EQ(failed.status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(failed.information, 0u);
  const HostOperation seen = TakeOperation(handle);
  EXPECT_EQ(seen.type, QUORV_HID_OPERATION_SET_FEATURE);
  EXPECT_EQ(Complete(handle, seen.id, STATUS_SUCCESS), STATUS_SUCCESS);
  EXPECT_EQ(operation->Wait(kLongWait), STATUS_SUCCESS);
}

}  // namespace
}  // namespace gamepad_test
