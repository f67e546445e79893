// The VHF stand-in as a source driver and the scripted HID class see it: creation checks, start, input
// reports with and without the source's own buffering, operations and their completion, deletion, and
// what the HID class refuses: descriptors its parser refuses, input reports of the wrong length.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/sim/call_script.h>
#include <platform/sim/kmdf_control.h>
#include <platform/sim/vhf_control.h>
#include <platform/sim/world.h>
#include <platform/testing/refused_hid_descriptors.h>
#include <platform/vhf.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using winsim::vhf::OperationType;

// A zero timeout makes Wait report only what is already settled: a status if the operation
// finished, or no value while it is still outstanding.
constexpr std::chrono::milliseconds kNoWait{0};
// One vendor-defined application collection with a 2-byte input report.
UCHAR kDescriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0};

// A source driver's state: the operations VHF handed it, the notifications it got.
struct Source {
  // The world's HID class calls from a thread of its own.
  std::mutex mutex;
  // Each recorded operation has the packet at the same index in `packets`, and both are appended
  // together under `mutex`.
  std::vector<VHFOPERATIONHANDLE> operations;
  // The copies keep `reportBuffer` pointing into the operation's own buffer, so a test that writes
  // through `packets[i].reportBuffer` fills the buffer the HID class gets back.
  std::vector<HID_XFER_PACKET> packets;
  // Counted atomically because notifications may come from the world's HID class thread as well as
  // from the test's thread.
  std::atomic<int> ready{0};
  std::atomic<int> cleanups{0};
};

// Serves as both the get-feature and the write-report callback. `context` is the
// `VhfClientContext` that Config sets to `&source_`.
VOID RecordOperation(PVOID context, VHFOPERATIONHANDLE operation, PVOID, PHID_XFER_PACKET packet) {
  auto* source = static_cast<Source*>(context);
  std::lock_guard lock(source->mutex);
  source->operations.push_back(operation);
  // The packet is copied by value because only the pointed-to report buffer is needed after the
  // callback returns.
  source->packets.push_back(*packet);
}

VOID CountReady(PVOID context) {
  ++static_cast<Source*>(context)->ready;
}

// Counts EvtVhfCleanup calls. CreateChecksConfiguration expects exactly one after VhfDelete.
VOID CountCleanup(PVOID context) {
  ++static_cast<Source*>(context)->cleanups;
}

class StandInVhfTest : public testing::Test {
 protected:
  // Clears scripted failures such as the one FailCall sets, so they cannot reach later tests.
  void TearDown() override { winsim::ClearCallScripts(); }

  // With kDescriptor, or the descriptor given.
  VHF_CONFIG Config(bool own_buffering, std::vector<UCHAR> descriptor = {}) {
    // Kept in a member because the returned config points into `descriptor_.data()`, which must
    // still be valid when the test calls VhfCreate.
    descriptor_ = std::move(descriptor);
    VHF_CONFIG config;
    if (descriptor_.empty()) {
      // An empty descriptor selects the shared 14-byte `kDescriptor`.
      VHF_CONFIG_INIT(&config, device_object_, sizeof(kDescriptor), kDescriptor);
    } else {
      VHF_CONFIG_INIT(&config, device_object_, static_cast<USHORT>(descriptor_.size()), descriptor_.data());
    }
    config.VhfClientContext = &source_;
    config.VendorID = 0x1111;
    config.EvtVhfAsyncOperationGetFeature = RecordOperation;
    config.EvtVhfAsyncOperationWriteReport = RecordOperation;
    config.EvtVhfCleanup = CountCleanup;
    // Only a source with its own buffering registers EvtVhfReadyForNextReadReport. Without it,
    // reports are taken whenever the device is started.
    if (own_buffering) config.EvtVhfReadyForNextReadReport = CountReady;
    return config;
  }

  Source source_;
  // Any non-null pointer will do here, because VhfCreate rejects only a null DeviceObject.
  PDEVICE_OBJECT device_object_ = reinterpret_cast<PDEVICE_OBJECT>(&source_);
  std::vector<UCHAR> descriptor_;
};

TEST_F(StandInVhfTest, CreateChecksConfiguration) {
  // Starts as a non-null value so the check below shows that a failed VhfCreate writes null to the
  // handle.
  VHFHANDLE handle = reinterpret_cast<VHFHANDLE>(1);
  VHF_CONFIG config = Config(false);
  // Eight bytes short of the structure size makes VhfCreate reject the config.
  config.Size = sizeof(VHF_CONFIG) - 8;
  EXPECT_EQ(VhfCreate(&config, &handle), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  config = Config(false);
  config.DeviceObject = nullptr;
  EXPECT_EQ(VhfCreate(&config, &handle), STATUS_INVALID_PARAMETER);
  config = Config(false);
  config.ReportDescriptorLength = 0;
  EXPECT_EQ(VhfCreate(&config, &handle), STATUS_INVALID_PARAMETER);
  config = Config(false);
  // The scripted failure covers this one call; the next VhfCreate with the same config succeeds.
  winsim::FailCall("VhfCreate", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(VhfCreate(&config, &handle), STATUS_INSUFFICIENT_RESOURCES);

  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  const auto device = winsim::vhf::DeviceOf(handle);
  ASSERT_NE(device, nullptr);
  const std::vector<UCHAR> given(std::begin(kDescriptor), std::end(kDescriptor));
  // `kDescriptor` is a mutable global shared with the other tests, so it is restored two lines
  // down after the copy is checked.
  kDescriptor[0] = 0x77;  // VHF works from its own copy
  EXPECT_EQ(device->ReportDescriptor(), given);
  kDescriptor[0] = given[0];
  EXPECT_EQ(device->Config().VendorID, 0x1111);
  EXPECT_FALSE(device->Started());
  VhfDelete(handle, TRUE);
  EXPECT_TRUE(device->Deleted());
  EXPECT_EQ(source_.cleanups, 1);
}

// With default buffering, every submit on a started device succeeds and no ready notification is
// ever sent.
TEST_F(StandInVhfTest, DefaultBufferingTakesEveryReportOnceStarted) {
  VHF_CONFIG config = Config(false);
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  UCHAR report[] = {1, 2};
  HID_XFER_PACKET packet{report, sizeof(report), 0};
  EXPECT_EQ(VhfStart(handle), STATUS_SUCCESS);
  // A second start of the same device returns STATUS_INVALID_DEVICE_STATE.
  EXPECT_EQ(VhfStart(handle), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(VhfReadReportSubmit(handle, &packet), STATUS_SUCCESS);
  EXPECT_EQ(VhfReadReportSubmit(handle, &packet), STATUS_SUCCESS);
  HID_XFER_PACKET empty{report, 0, 0};
  // A zero-length report is refused with STATUS_INVALID_PARAMETER.
  EXPECT_EQ(VhfReadReportSubmit(handle, &empty), STATUS_INVALID_PARAMETER);
  const auto device = winsim::vhf::DeviceOf(handle);
  EXPECT_EQ(device->InputReports().size(), 2u);
  EXPECT_EQ(device->ReadyNotifications(), 0u);
  // SignalReadyForNextReadReport returns false when the source has no ready callback.
  EXPECT_FALSE(device->SignalReadyForNextReadReport());
  VhfDelete(handle, TRUE);
}

// The count traces the read cycle: 1 from start, 2 after the first submit, 3 after the second
// submit, and 4 after the explicit signal.
TEST_F(StandInVhfTest, OwnBufferingSubmitsOncePerNotification) {
  VHF_CONFIG config = Config(true);
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  EXPECT_EQ(source_.ready, 0);
  ASSERT_EQ(VhfStart(handle), STATUS_SUCCESS);
  EXPECT_EQ(source_.ready, 1);
  UCHAR report[] = {7, 8};
  HID_XFER_PACKET packet{report, sizeof(report), 7};
  EXPECT_EQ(VhfReadReportSubmit(handle, &packet), STATUS_SUCCESS);
  // The HID class reads again at once.
  EXPECT_EQ(source_.ready, 2);
  EXPECT_EQ(VhfReadReportSubmit(handle, &packet), STATUS_SUCCESS);
  const auto device = winsim::vhf::DeviceOf(handle);
  // Each InputReport pairs the packet's report ID (7) with the submitted bytes.
  EXPECT_EQ(device->InputReports(), (std::vector<winsim::vhf::InputReport>{{7, {7, 8}}, {7, {7, 8}}}));
  EXPECT_TRUE(device->SignalReadyForNextReadReport());
  EXPECT_EQ(source_.ready, 4);
  VhfDelete(handle, TRUE);
}

TEST_F(StandInVhfTest, OperationsCompleteOnceAndAreAbandonedAtDelete) {
  VHF_CONFIG config = Config(false);
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  const auto device = winsim::vhf::DeviceOf(handle);
  // Before VhfStart, an operation finishes at once with STATUS_INVALID_DEVICE_STATE.
  EXPECT_EQ(device->Send(OperationType::GetFeature, 1, {0, 0})->Wait(kNoWait), STATUS_INVALID_DEVICE_STATE);
  ASSERT_EQ(VhfStart(handle), STATUS_SUCCESS);
  // The config has no set-feature callback, so the operation finishes at once with
  // STATUS_NOT_SUPPORTED.
  EXPECT_EQ(device->Send(OperationType::SetFeature, 1, {1})->Wait(kNoWait), STATUS_NOT_SUPPORTED);

  const auto answered = device->Send(OperationType::GetFeature, 2, {0, 0, 0});
  const auto abandoned = device->Send(OperationType::WriteReport, 3, {3, 4});
  // No world HID class is running, so Send calls the source's callback on this thread and both
  // operations are already recorded.
  ASSERT_EQ(source_.operations.size(), 2u);
  EXPECT_EQ(source_.packets[0].reportId, 2);
  EXPECT_EQ(source_.packets[0].reportBufferLen, 3u);
  EXPECT_EQ(source_.packets[1].reportBuffer[1], 4);
  EXPECT_FALSE(answered->Wait(kNoWait).has_value());
  // This writes into the buffer of the `answered` operation, which is why Buffer() returns 0x42 in
  // its first byte.
  source_.packets[0].reportBuffer[0] = 0x42;
  EXPECT_EQ(VhfAsyncOperationComplete(source_.operations[0], STATUS_SUCCESS), STATUS_SUCCESS);
  EXPECT_EQ(answered->Wait(kNoWait), STATUS_SUCCESS);
  EXPECT_EQ(answered->Buffer(), (std::vector<UCHAR>{0x42, 0, 0}));

  VhfDelete(handle, TRUE);
  // VhfDelete finishes the operation the source never completed with STATUS_DEVICE_REMOVED.
  EXPECT_EQ(abandoned->Wait(kNoWait), STATUS_DEVICE_REMOVED);
  EXPECT_EQ(device->Send(OperationType::GetFeature, 1, {0})->Wait(kNoWait), STATUS_INVALID_DEVICE_STATE);
  const auto live = winsim::vhf::Devices();
  // A deleted device is no longer in the live device list.
  EXPECT_EQ(std::count(live.begin(), live.end(), device), 0);
}

// What Windows would crash or corrupt on: a source's call for a device that VhfDelete deleted or that
// VhfStart never started, and a second completion of one operation (its handle names freed memory).
struct LifetimeViolation {
  std::string name;
  std::function<void(VHFHANDLE, Source&)> misuse;
  // EXPECT_DEATH matches this text as a regular expression against the dying process's output.
  std::string message;
};

UCHAR kReport[] = {1, 2};
// Globals, so the captureless lambdas in the table can submit a 2-byte report with ID 0.
HID_XFER_PACKET kPacket{kReport, sizeof(kReport), 0};

const LifetimeViolation kLifetimeViolations[] = {
    {"SubmitBeforeStart", [](VHFHANDLE handle, Source&) { VhfReadReportSubmit(handle, &kPacket); },
     "framework violation: VhfReadReportSubmit on a device that VhfStart never started"},
    {"SubmitAfterDelete",
     [](VHFHANDLE handle, Source&) {
       VhfStart(handle);
       VhfDelete(handle, TRUE);
       // The handle is still one that VhfCreate returned, so the message names deletion, not an
       // unknown handle.
       VhfReadReportSubmit(handle, &kPacket);
     },
     "framework violation: VhfReadReportSubmit on a device that VhfDelete deleted"},
    {"StartAfterDelete",
     [](VHFHANDLE handle, Source&) {
       VhfDelete(handle, TRUE);
       VhfStart(handle);
     },
     "framework violation: VhfStart on a device that VhfDelete deleted"},
    {"DeleteTwice",
     [](VHFHANDLE handle, Source&) {
       // The first delete does not wait; the second is still reported as a call on a deleted
       // device.
       VhfDelete(handle, FALSE);
       VhfDelete(handle, TRUE);
     },
     "framework violation: VhfDelete on a device that VhfDelete deleted"},
    {"UnknownHandle", [](VHFHANDLE, Source&) { VhfStart(reinterpret_cast<VHFHANDLE>(0x7)); },
     "framework violation: VhfStart with a handle that VhfCreate never returned"},
    {"CompleteTwice",
     [](VHFHANDLE handle, Source& source) {
       VhfStart(handle);
       winsim::vhf::DeviceOf(handle)->Send(OperationType::GetFeature, 1, {0, 0});
       VhfAsyncOperationComplete(source.operations.at(0), STATUS_SUCCESS);
       // The second completion uses the same handle after its operation was taken out of the
       // table.
       VhfAsyncOperationComplete(source.operations.at(0), STATUS_SUCCESS);
     },
     "framework violation: VhfAsyncOperationComplete for an operation that was already completed"},
    {"CompleteAfterDelete",
     [](VHFHANDLE handle, Source& source) {
       VhfStart(handle);
       winsim::vhf::DeviceOf(handle)->Send(OperationType::GetFeature, 1, {0, 0});
       // Deleting abandons the outstanding get-feature operation, so the later completion finds no
       // operation for the handle.
       VhfDelete(handle, TRUE);
       VhfAsyncOperationComplete(source.operations.at(0), STATUS_SUCCESS);
     },
     "framework violation: VhfAsyncOperationComplete for an operation that was already completed or "
     "abandoned by VhfDelete"},
};

class StandInVhfLifetimeTest : public StandInVhfTest,
                               public testing::WithParamInterface<LifetimeViolation> {};

TEST_P(StandInVhfLifetimeTest, EndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VHF_CONFIG config = Config(false);
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  EXPECT_DEATH(GetParam().misuse(handle, source_), GetParam().message);
  // The misuse ran only in the child; here the device is still created but unstarted, so it is
  // deleted normally.
  VhfDelete(handle, TRUE);
}

// Each case is named after its `name` field, which must be unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(Sources, StandInVhfLifetimeTest, testing::ValuesIn(kLifetimeViolations),
                         [](const testing::TestParamInfo<LifetimeViolation>& test_info) {
                           return test_info.param.name;
                         });

// The next operation the world's HID class handed the source, once it has.
VHFOPERATIONHANDLE TakeOperation(Source& source, size_t index) {
  // Polls in 1 ms steps for up to 20 s and returns null on timeout, which the callers' ASSERT_NE
  // turns into a failure.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    {
      std::lock_guard lock(source.mutex);
      // The lock is needed because the HID class thread may be appending to `operations` at the
      // same time.
      if (source.operations.size() > index) return source.operations[index];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

TEST_F(StandInVhfTest, WorldHidClassSendsItsOperationsAndLogsWhatItSaw) {
  winsim::World world = winsim::DefaultWorld();
  using enum winsim::WorldHidOperationType;
  world.vhf_hid_class =
      winsim::WorldVhfHidClass{{{GetFeature, 2, 3, {}}, {WriteReport, 3, 2, {3, 4}}, {GetFeature, 5, 1, {}}}};
  winsim::SetWorld(world);
  VHF_CONFIG config = Config(false);
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  // Capture starts before VhfStart because the HID class begins logging as soon as the device
  // starts.
  testing::internal::CaptureStderr();
  ASSERT_EQ(VhfStart(handle), STATUS_SUCCESS);
  UCHAR report[] = {0x10, 0x20};
  HID_XFER_PACKET packet{report, sizeof(report), 0};
  EXPECT_EQ(VhfReadReportSubmit(handle, &packet), STATUS_SUCCESS);
  // Each operation waits for the one before it.
  const VHFOPERATIONHANDLE get = TakeOperation(source_, 0);
  ASSERT_NE(get, nullptr);
  {
    std::lock_guard lock(source_.mutex);
    // The lock keeps the HID class thread from reallocating `packets` during the write.
    source_.packets[0].reportBuffer[0] = 0x42;
  }
  EXPECT_EQ(VhfAsyncOperationComplete(get, STATUS_SUCCESS), STATUS_SUCCESS);
  const VHFOPERATIONHANDLE write = TakeOperation(source_, 1);
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(VhfAsyncOperationComplete(write, STATUS_NOT_SUPPORTED), STATUS_SUCCESS);
  // The last one stays outstanding until the device goes, which waits for the HID class to finish.
  ASSERT_NE(TakeOperation(source_, 2), nullptr);
  // Waits for the HID class to finish; the third get-feature is abandoned, so its log line shows
  // STATUS_DEVICE_REMOVED (0xC00002B6).
  VhfDelete(handle, TRUE);
  const std::string log = testing::internal::GetCapturedStderr();
  // Restores the default world so later tests run without the scripted HID class.
  winsim::SetWorld(winsim::DefaultWorld());
  // The log shows unwritten feature bytes as `ee`, and the write's status is STATUS_NOT_SUPPORTED
  // (0xC00000BB) as the source completed it.
  EXPECT_EQ(log,
            "winsim: HID class: input report 0 [10 20]\n"
            "winsim: HID class: get feature 2 of 3 bytes: status 0x00000000, got [42 ee ee]\n"
            "winsim: HID class: output report 3 [03 04]: status 0xC00000BB\n"
            "winsim: HID class: get feature 5 of 1 bytes: status 0xC00002B6\n");
}

// VhfStart only hands the device to Plug and Play; the HID class parses its descriptor when it starts
// the device and fails the start of one its parser refuses. The source sees success and then nothing.
class StandInVhfRefusedDescriptorTest
    : public StandInVhfTest,
      public testing::WithParamInterface<platform_testing::RefusedHidDescriptor> {};

TEST_P(StandInVhfRefusedDescriptorTest, TheHidClassFailsTheDeviceStartAndSaysWhy) {
  const auto& refused = GetParam();
  // Own buffering is on so that a missing read cycle shows up as zero ready notifications.
  VHF_CONFIG config = Config(true, refused.descriptor);
  // The product ID, together with the vendor ID 0x1111 from Config, appears in the log as
  // 1111:2222.
  config.ProductID = 0x2222;
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  const auto device = winsim::vhf::DeviceOf(handle);
  // The class start status stays STATUS_PENDING until VhfStart hands the device to the HID class.
  EXPECT_EQ(device->ClassStartStatus(), STATUS_PENDING);
  testing::internal::CaptureStderr();
  EXPECT_EQ(VhfStart(handle), STATUS_SUCCESS);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(device->ClassStartStatus(), refused.status);
  EXPECT_THAT(log, testing::StartsWith("winsim: HID class: device 1111:2222 failed to start: its report "
                                       "descriptor is refused with status 0x"));
  EXPECT_THAT(log, testing::HasSubstr(refused.reason));
  // From the source's side the device is started even though the HID class failed it.
  EXPECT_TRUE(device->Started());
  // No read is ever pending, no operation comes, and no HID collection appears.
  EXPECT_EQ(source_.ready, 0);
  EXPECT_FALSE(device->SignalReadyForNextReadReport());
  EXPECT_EQ(device->Send(OperationType::GetFeature, 1, {0, 0})->Wait(kNoWait), STATUS_INVALID_DEVICE_STATE);
  EXPECT_TRUE(winsim::kmdf::DeviceInterfacePaths(winsim::vhf::kHidInterfaceClass).empty());
  VhfDelete(handle, TRUE);
}

// Each case runs once per refused descriptor in the shared table, named after its `name` field.
INSTANTIATE_TEST_SUITE_P(Descriptors, StandInVhfRefusedDescriptorTest,
                         testing::ValuesIn(platform_testing::kRefusedHidDescriptors),
                         [](const testing::TestParamInfo<platform_testing::RefusedHidDescriptor>& test_info) {
                           return test_info.param.name;
                         });

TEST_F(StandInVhfTest, AStartedDeviceIsAHidCollectionUntilDeleted) {
  VHF_CONFIG config = Config(false, platform_testing::kNumberedHidDescriptor);
  config.ProductID = 0x2222;
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  EXPECT_TRUE(winsim::kmdf::DeviceInterfacePaths(winsim::vhf::kHidInterfaceClass).empty());
  ASSERT_EQ(VhfStart(handle), STATUS_SUCCESS);
  EXPECT_EQ(winsim::vhf::DeviceOf(handle)->ClassStartStatus(), STATUS_SUCCESS);
  const auto paths = winsim::kmdf::DeviceInterfacePaths(winsim::vhf::kHidInterfaceClass);
  ASSERT_EQ(paths.size(), 1u);
  // The interface path begins with the vendor and product IDs from the config.
  EXPECT_TRUE(paths[0].starts_with(u"\\\\?\\HID#VID_1111&PID_2222#"));
  VhfDelete(handle, TRUE);
  // Deleting the device removes its HID interface path.
  EXPECT_TRUE(winsim::kmdf::DeviceInterfacePaths(winsim::vhf::kHidInterfaceClass).empty());
}

// The HID class reads each report against the length the descriptor gives its report ID, and drops
// one of another length; VHF took it, so the source sees success.
class StandInVhfWrongInputReportTest
    : public StandInVhfTest,
      public testing::WithParamInterface<platform_testing::WrongInputReport> {};

TEST_P(StandInVhfWrongInputReportTest, TheHidClassDropsItAndSaysWhy) {
  VHF_CONFIG config = Config(false, platform_testing::kNumberedHidDescriptor);
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  ASSERT_EQ(VhfStart(handle), STATUS_SUCCESS);
  std::vector<UCHAR> wrong = GetParam().report;
  // The packet's report ID is the wrong report's first byte, so each table entry must hold at
  // least one byte.
  HID_XFER_PACKET packet{wrong.data(), static_cast<ULONG>(wrong.size()), wrong[0]};
  testing::internal::CaptureStderr();
  EXPECT_EQ(VhfReadReportSubmit(handle, &packet), STATUS_SUCCESS);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::StartsWith("winsim: HID class: input report "));
  EXPECT_THAT(log, testing::HasSubstr(" dropped: " + GetParam().reason + "\n"));
  // Three bytes with ID 2 pass the HID class's length check, as the InputReports check below
  // shows.
  UCHAR right[] = {0x02, 0x10, 0x20};
  HID_XFER_PACKET kept{right, sizeof(right), 2};
  EXPECT_EQ(VhfReadReportSubmit(handle, &kept), STATUS_SUCCESS);
  const auto device = winsim::vhf::DeviceOf(handle);
  // The dropped report is recorded with the ID and bytes exactly as submitted, but it is left out
  // of InputReports.
  EXPECT_EQ(device->DroppedInputReports(), (std::vector<winsim::vhf::InputReport>{{wrong[0], wrong}}));
  EXPECT_EQ(device->InputReports(), (std::vector<winsim::vhf::InputReport>{{2, {0x02, 0x10, 0x20}}}));
  VhfDelete(handle, TRUE);
}

INSTANTIATE_TEST_SUITE_P(Reports, StandInVhfWrongInputReportTest,
                         testing::ValuesIn(platform_testing::kWrongInputReports),
                         [](const testing::TestParamInfo<platform_testing::WrongInputReport>& test_info) {
                           return test_info.param.name;
                         });

}  // namespace
