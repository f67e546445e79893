// The VHF stand-in as a source driver and the scripted HID class see it: creation checks, start, input
// reports with and without the source's own buffering, operations and their completion, deletion.

#include <gtest/gtest.h>
#include <platform/sim/call_script.h>
#include <platform/sim/vhf_control.h>
#include <platform/sim/world.h>
#include <platform/vhf.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using winsim::vhf::OperationType;

constexpr std::chrono::milliseconds kNoWait{0};
UCHAR kDescriptor[] = {0x75, 0x08, 0x95, 0x02, 0x81, 0x02};

// A source driver's state: the operations VHF handed it, the notifications it got.
struct Source {
  // The world's HID class calls from a thread of its own.
  std::mutex mutex;
  std::vector<VHFOPERATIONHANDLE> operations;
  std::vector<HID_XFER_PACKET> packets;
  std::atomic<int> ready{0};
  std::atomic<int> cleanups{0};
};

VOID RecordOperation(PVOID context, VHFOPERATIONHANDLE operation, PVOID, PHID_XFER_PACKET packet) {
  auto* source = static_cast<Source*>(context);
  std::lock_guard lock(source->mutex);
  source->operations.push_back(operation);
  source->packets.push_back(*packet);
}

VOID CountReady(PVOID context) {
  ++static_cast<Source*>(context)->ready;
}

VOID CountCleanup(PVOID context) {
  ++static_cast<Source*>(context)->cleanups;
}

class StandInVhfTest : public testing::Test {
 protected:
  void TearDown() override { winsim::ClearCallScripts(); }

  VHF_CONFIG Config(bool own_buffering) {
    VHF_CONFIG config;
    VHF_CONFIG_INIT(&config, device_object_, sizeof(kDescriptor), kDescriptor);
    config.VhfClientContext = &source_;
    config.VendorID = 0x1111;
    config.EvtVhfAsyncOperationGetFeature = RecordOperation;
    config.EvtVhfAsyncOperationWriteReport = RecordOperation;
    config.EvtVhfCleanup = CountCleanup;
    if (own_buffering) config.EvtVhfReadyForNextReadReport = CountReady;
    return config;
  }

  Source source_;
  PDEVICE_OBJECT device_object_ = reinterpret_cast<PDEVICE_OBJECT>(&source_);
};

TEST_F(StandInVhfTest, CreateChecksConfiguration) {
  VHFHANDLE handle = reinterpret_cast<VHFHANDLE>(1);
  VHF_CONFIG config = Config(false);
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
  winsim::FailCall("VhfCreate", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(VhfCreate(&config, &handle), STATUS_INSUFFICIENT_RESOURCES);

  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  const auto device = winsim::vhf::DeviceOf(handle);
  ASSERT_NE(device, nullptr);
  kDescriptor[0] = 0x77;  // VHF works from its own copy
  EXPECT_EQ(device->ReportDescriptor(), (std::vector<UCHAR>{0x75, 0x08, 0x95, 0x02, 0x81, 0x02}));
  kDescriptor[0] = 0x75;
  EXPECT_EQ(device->Config().VendorID, 0x1111);
  EXPECT_FALSE(device->Started());
  VhfDelete(handle, TRUE);
  EXPECT_TRUE(device->Deleted());
  EXPECT_EQ(source_.cleanups, 1);
}

TEST_F(StandInVhfTest, DefaultBufferingTakesEveryReportOnceStarted) {
  VHF_CONFIG config = Config(false);
  VHFHANDLE handle = nullptr;
  ASSERT_EQ(VhfCreate(&config, &handle), STATUS_SUCCESS);
  UCHAR report[] = {1, 2};
  HID_XFER_PACKET packet{report, sizeof(report), 0};
  EXPECT_EQ(VhfStart(handle), STATUS_SUCCESS);
  EXPECT_EQ(VhfStart(handle), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(VhfReadReportSubmit(handle, &packet), STATUS_SUCCESS);
  EXPECT_EQ(VhfReadReportSubmit(handle, &packet), STATUS_SUCCESS);
  HID_XFER_PACKET empty{report, 0, 0};
  EXPECT_EQ(VhfReadReportSubmit(handle, &empty), STATUS_INVALID_PARAMETER);
  const auto device = winsim::vhf::DeviceOf(handle);
  EXPECT_EQ(device->InputReports().size(), 2u);
  EXPECT_EQ(device->ReadyNotifications(), 0u);
  EXPECT_FALSE(device->SignalReadyForNextReadReport());
  VhfDelete(handle, TRUE);
}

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
  EXPECT_EQ(device->Send(OperationType::GetFeature, 1, {0, 0})->Wait(kNoWait), STATUS_INVALID_DEVICE_STATE);
  ASSERT_EQ(VhfStart(handle), STATUS_SUCCESS);
  EXPECT_EQ(device->Send(OperationType::SetFeature, 1, {1})->Wait(kNoWait), STATUS_NOT_SUPPORTED);

  const auto answered = device->Send(OperationType::GetFeature, 2, {0, 0, 0});
  const auto abandoned = device->Send(OperationType::WriteReport, 3, {3, 4});
  ASSERT_EQ(source_.operations.size(), 2u);
  EXPECT_EQ(source_.packets[0].reportId, 2);
  EXPECT_EQ(source_.packets[0].reportBufferLen, 3u);
  EXPECT_EQ(source_.packets[1].reportBuffer[1], 4);
  EXPECT_FALSE(answered->Wait(kNoWait).has_value());
  source_.packets[0].reportBuffer[0] = 0x42;
  EXPECT_EQ(VhfAsyncOperationComplete(source_.operations[0], STATUS_SUCCESS), STATUS_SUCCESS);
  EXPECT_EQ(answered->Wait(kNoWait), STATUS_SUCCESS);
  EXPECT_EQ(answered->Buffer(), (std::vector<UCHAR>{0x42, 0, 0}));

  VhfDelete(handle, TRUE);
  EXPECT_EQ(abandoned->Wait(kNoWait), STATUS_DEVICE_REMOVED);
  EXPECT_EQ(device->Send(OperationType::GetFeature, 1, {0})->Wait(kNoWait), STATUS_INVALID_DEVICE_STATE);
  const auto live = winsim::vhf::Devices();
  EXPECT_EQ(std::count(live.begin(), live.end(), device), 0);
}

// What Windows would crash or corrupt on: a source's call for a device that VhfDelete deleted or that
// VhfStart never started, and a second completion of one operation (its handle names freed memory).
struct LifetimeViolation {
  std::string name;
  std::function<void(VHFHANDLE, Source&)> misuse;
  std::string message;
};

UCHAR kReport[] = {1, 2};
HID_XFER_PACKET kPacket{kReport, sizeof(kReport), 0};

const LifetimeViolation kLifetimeViolations[] = {
    {"SubmitBeforeStart", [](VHFHANDLE handle, Source&) { VhfReadReportSubmit(handle, &kPacket); },
     "framework violation: VhfReadReportSubmit on a device that VhfStart never started"},
    {"SubmitAfterDelete",
     [](VHFHANDLE handle, Source&) {
       VhfStart(handle);
       VhfDelete(handle, TRUE);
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
       VhfAsyncOperationComplete(source.operations.at(0), STATUS_SUCCESS);
     },
     "framework violation: VhfAsyncOperationComplete for an operation that was already completed"},
    {"CompleteAfterDelete",
     [](VHFHANDLE handle, Source& source) {
       VhfStart(handle);
       winsim::vhf::DeviceOf(handle)->Send(OperationType::GetFeature, 1, {0, 0});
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
  VhfDelete(handle, TRUE);
}

INSTANTIATE_TEST_SUITE_P(Sources, StandInVhfLifetimeTest, testing::ValuesIn(kLifetimeViolations),
                         [](const testing::TestParamInfo<LifetimeViolation>& test_info) {
                           return test_info.param.name;
                         });

// The next operation the world's HID class handed the source, once it has.
VHFOPERATIONHANDLE TakeOperation(Source& source, size_t index) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    {
      std::lock_guard lock(source.mutex);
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
    source_.packets[0].reportBuffer[0] = 0x42;
  }
  EXPECT_EQ(VhfAsyncOperationComplete(get, STATUS_SUCCESS), STATUS_SUCCESS);
  const VHFOPERATIONHANDLE write = TakeOperation(source_, 1);
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(VhfAsyncOperationComplete(write, STATUS_NOT_SUPPORTED), STATUS_SUCCESS);
  // The last one stays outstanding until the device goes, which waits for the HID class to finish.
  ASSERT_NE(TakeOperation(source_, 2), nullptr);
  VhfDelete(handle, TRUE);
  const std::string log = testing::internal::GetCapturedStderr();
  winsim::SetWorld(winsim::DefaultWorld());
  EXPECT_EQ(log,
            "winsim: HID class: input report 0 [10 20]\n"
            "winsim: HID class: get feature 2 of 3 bytes: status 0x00000000, got [42 ee ee]\n"
            "winsim: HID class: output report 3 [03 04]: status 0xC00000BB\n"
            "winsim: HID class: get feature 5 of 1 bytes: status 0xC00002B6\n");
}

}  // namespace
