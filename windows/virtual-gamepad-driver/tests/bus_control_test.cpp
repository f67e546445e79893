// The bus's control interface as the host service uses it: the order of its checks, plugging pads in and
// out by handle, and the state a pad reports back.

#include <gtest/gtest.h>

#include <thread>

#include "gamepad_bus_fixture.h"

namespace gamepad_test {
namespace {

struct CheckCase {
  const char* name;
  ULONG code;
  std::vector<UCHAR> input;
  size_t output_size;
  NTSTATUS expected;
};

std::vector<UCHAR> Resized(std::vector<UCHAR> bytes, size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

const XUSB_REPORT kSomeReport{0x1000, 0x20, 0x30, -1, 2, -3, 4};

// A handle without a pad, so that every check before the operation shows.
const CheckCase kCheckCases[] = {
    {"UnknownCode", CTL_CODE(FILE_DEVICE_BUS_EXTENDER, 0x903, METHOD_BUFFERED, FILE_ANY_ACCESS),
     HeaderBytes(), 0, STATUS_INVALID_DEVICE_REQUEST},
    {"UnknownCodeWithoutInput", 0x002AE40C, {}, 0, STATUS_INVALID_DEVICE_REQUEST},
    {"PlugInShortInput", IOCTL_QUORV_XUSB_PLUGIN, Resized(HeaderBytes(), 7), 0, STATUS_BUFFER_TOO_SMALL},
    {"PlugInWrongSize", IOCTL_QUORV_XUSB_PLUGIN, HeaderBytes(QUORV_XUSB_VERSION, 20), 0,
     STATUS_INFO_LENGTH_MISMATCH},
    {"PlugInWrongVersion", IOCTL_QUORV_XUSB_PLUGIN, HeaderBytes(0x00020000), 0, STATUS_REVISION_MISMATCH},
    {"SizeCheckedBeforeVersion", IOCTL_QUORV_XUSB_PLUGIN, HeaderBytes(0x00020000, 9), 0,
     STATUS_INFO_LENGTH_MISMATCH},
    {"ReportShortInput", IOCTL_QUORV_XUSB_REPORT, Resized(ReportBytes(kSomeReport), 19), 0,
     STATUS_BUFFER_TOO_SMALL},
    {"ReportHeaderSizeOfPlugIn", IOCTL_QUORV_XUSB_REPORT, Resized(HeaderBytes(), 20), 0,
     STATUS_INFO_LENGTH_MISMATCH},
    {"ReportWrongVersion", IOCTL_QUORV_XUSB_REPORT,
     [] {
       auto bytes = ReportBytes(kSomeReport);
       bytes[2] = 2;
       return bytes;
     }(),
     0, STATUS_REVISION_MISMATCH},
    {"ReportWithoutPad", IOCTL_QUORV_XUSB_REPORT, ReportBytes(kSomeReport), 0, STATUS_INVALID_PARAMETER},
    {"LongerReportInputReadsItsStart", IOCTL_QUORV_XUSB_REPORT, Resized(ReportBytes(kSomeReport), 64), 0,
     STATUS_INVALID_PARAMETER},
    {"GetStateShortOutputBeforePad", IOCTL_QUORV_XUSB_GET_STATE, HeaderBytes(), 31, STATUS_BUFFER_TOO_SMALL},
    {"GetStateWrongSizeBeforeOutput", IOCTL_QUORV_XUSB_GET_STATE, HeaderBytes(QUORV_XUSB_VERSION, 32), 0,
     STATUS_INFO_LENGTH_MISMATCH},
    {"GetStateWithoutPad", IOCTL_QUORV_XUSB_GET_STATE, HeaderBytes(), 32, STATUS_INVALID_PARAMETER},
};

class ControlChecks : public GamepadBusTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(ControlChecks, CompleteWithTheFirstFailingCheckAndNoData) {
  const CheckCase& check = GetParam();
  const ControlResult result = Control(Open(), check.code, check.input, check.output_size);
  EXPECT_EQ(result.status, check.expected);
  EXPECT_EQ(result.information, 0u);
  EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Bus, ControlChecks, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& param) {
                           return std::string(param.param.name);
                         });

// Plug and Play held back, so that a test sees the pads the bus has reported but not yet been given.
class PlugAndPlayHeld {
 public:
  PlugAndPlayHeld() { winsim::kmdf::HoldPlugAndPlay(); }
  ~PlugAndPlayHeld() { winsim::kmdf::ReleasePlugAndPlay(); }
  PlugAndPlayHeld(const PlugAndPlayHeld&) = delete;
  PlugAndPlayHeld& operator=(const PlugAndPlayHeld&) = delete;
};

// The controls that work on the handle's pad, and what they answer once it is there.
struct PadControlCase {
  const char* name;
  ULONG code;
  std::vector<UCHAR> input;
  size_t output_size;
  ULONG_PTR information;
};

const PadControlCase kPadControlCases[] = {
    {"Report", IOCTL_QUORV_XUSB_REPORT, ReportBytes(kSomeReport), 0, 0},
    {"GetState", IOCTL_QUORV_XUSB_GET_STATE, HeaderBytes(), sizeof(QUORV_XUSB_STATE),
     sizeof(QUORV_XUSB_STATE)},
};

class PadControls : public GamepadBusTest, public testing::WithParamInterface<PadControlCase> {};

TEST_P(PadControls, FailWithNoSuchDeviceUntilPlugAndPlayHasCreatedThePad) {
  const PadControlCase& control = GetParam();
  HANDLE handle = Open();
  {
    PlugAndPlayHeld held;
    ASSERT_EQ(PlugIn(handle), STATUS_SUCCESS);
    const ControlResult early = Control(handle, control.code, control.input, control.output_size);
    EXPECT_EQ(early.status, STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(early.information, 0u);
    EXPECT_TRUE(Pads().empty());
    EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 1);
  }
  const auto pads = Pads();
  ASSERT_EQ(pads.size(), 1u);
  // The refused report left the pad nothing to deliver.
  EXPECT_EQ(QuorvXusbGetPdoContext(pads[0].device)->ReportSequence, 0u);

  const ControlResult retried = Control(handle, control.code, control.input, control.output_size);
  EXPECT_EQ(retried.status, STATUS_SUCCESS);
  EXPECT_EQ(retried.information, control.information);
}

INSTANTIATE_TEST_SUITE_P(Bus, PadControls, testing::ValuesIn(kPadControlCases),
                         [](const testing::TestParamInfo<PadControlCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(GamepadBusTest, APadUnpluggedBeforePlugAndPlayCreatedItNeverAppears) {
  {
    PlugAndPlayHeld held;
    Close(PlugInPad());
    EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 0);
  }
  EXPECT_TRUE(Pads().empty());
  EXPECT_EQ(GetState(PlugInPad()).status, STATUS_SUCCESS);
}

TEST_F(GamepadBusTest, PlugInThatTheChildListRefusesFailsWithItsStatusAndOwnsNothing) {
  HANDLE handle = Open();
  winsim::FailCall("WdfChildListAddOrUpdateChildDescriptionAsPresent",
                   static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(PlugIn(handle), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 0);
  EXPECT_EQ(GetState(handle).status, STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(Pads().empty());
  EXPECT_EQ(PlugIn(handle), STATUS_SUCCESS);
  EXPECT_EQ(Pads().size(), 1u);
}

TEST_F(GamepadBusTest, PlugInAcceptsALongerBufferAndReadsOnlyItsHeader) {
  EXPECT_EQ(Control(Open(), IOCTL_QUORV_XUSB_PLUGIN, Resized(HeaderBytes(), 40), 0).status, STATUS_SUCCESS);
  EXPECT_EQ(Pads().size(), 1u);
}

TEST_F(GamepadBusTest, FreshPadReportsNoLedNoRumbleAndNoCommands) {
  const ControlResult result = GetState(PlugInPad());
  ASSERT_EQ(result.status, STATUS_SUCCESS);
  EXPECT_EQ(result.information, sizeof(QUORV_XUSB_STATE));
  const QUORV_XUSB_STATE state = StateOf(result);
  EXPECT_EQ(state.Version, QUORV_XUSB_VERSION);
  EXPECT_EQ(state.Size, sizeof(QUORV_XUSB_STATE));
  EXPECT_EQ(state.LedSlot, -1);
  EXPECT_EQ(state.OutputSequence, 0u);
  EXPECT_EQ(state.LargeMotor, 0);
  EXPECT_EQ(state.SmallMotor, 0);
  EXPECT_EQ(state.Reserved0, 0u);
  EXPECT_EQ(std::vector<UCHAR>(result.output.begin() + 26, result.output.end()), std::vector<UCHAR>(6, 0));
}

TEST_F(GamepadBusTest, GetStateWritesOnlyItsStructureIntoALongerOutput) {
  const ControlResult result =
      Control(PlugInPad(), IOCTL_QUORV_XUSB_GET_STATE, HeaderBytes(), sizeof(QUORV_XUSB_STATE) + 8);
  ASSERT_EQ(result.status, STATUS_SUCCESS);
  EXPECT_EQ(result.information, sizeof(QUORV_XUSB_STATE));
  EXPECT_EQ(StateOf(result).LedSlot, -1);
}

TEST_F(GamepadBusTest, AHandleOwnsOnePad) {
  HANDLE handle = PlugInPad();
  EXPECT_EQ(PlugIn(handle), STATUS_DEVICE_BUSY);
  EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 1);
  EXPECT_EQ(Pads().size(), 1u);
}

TEST_F(GamepadBusTest, FourPadsAtMostUntilOneIsUnplugged) {
  std::vector<HANDLE> owners;
  for (int i = 0; i < 4; ++i) owners.push_back(PlugInPad());
  HANDLE fifth = Open();
  EXPECT_EQ(PlugIn(fifth), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 4);
  EXPECT_EQ(Pads().size(), 4u);

  Close(owners[1]);
  EXPECT_EQ(Pads().size(), 3u);
  EXPECT_EQ(PlugIn(fifth), STATUS_SUCCESS);
  EXPECT_EQ(Pads().size(), 4u);
}

TEST_F(GamepadBusTest, ClosingAHandleUnplugsItsPadAndNothingElse) {
  HANDLE kept = PlugInPad();
  HANDLE closed = PlugInPad();
  HANDLE refused = Open();
  for (int i = 0; i < 2; ++i) PlugInPad();
  EXPECT_EQ(PlugIn(refused), STATUS_INSUFFICIENT_RESOURCES);
  // A handle whose plug-in failed owns nothing: closing it changes no counter.
  Close(refused);
  EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 4);

  Close(closed);
  const auto pads = Pads();
  ASSERT_EQ(pads.size(), 3u);
  EXPECT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 3);
  for (const auto& pad : pads) EXPECT_NE(pad.instance_id, u"QUORV-00000002");
  EXPECT_EQ(GetState(kept).status, STATUS_SUCCESS);
}

// Another thread may close a handle while its plug-in is being dispatched: cleanup then runs alongside
// it, and whichever order the two take, no pad outlives the handle. Synchronous handles, so that the
// plug-in's caller waits for it however early the handle goes.
TEST_F(GamepadBusTest, AHandleClosedWhileItsPlugInRunsLeavesNoPad) {
  std::vector<UCHAR> header = HeaderBytes();
  for (int round = 0; round < 100; ++round) {
    HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path_.c_str()), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::thread plug([&] {
      DWORD returned = 0;
      DeviceIoControl(handle, IOCTL_QUORV_XUSB_PLUGIN, header.data(), static_cast<DWORD>(header.size()),
                      nullptr, 0, &returned, nullptr);
    });
    CloseHandle(handle);
    plug.join();
    ASSERT_TRUE(Pads().empty()) << "round " << round;
    ASSERT_EQ(QuorvXusbGetBusContext(bus_)->PadCount, 0) << "round " << round;
  }
}

TEST_F(GamepadBusTest, SerialsSkipZeroAndThoseStillInUseAfterTheCounterWraps) {
  PlugInPad();                                       // serial 1
  QuorvXusbGetBusContext(bus_)->SerialCounter = -1;  // the next increment wraps to 0
  HANDLE second = PlugInPad();
  std::vector<std::u16string> instances;
  for (const auto& pad : Pads()) instances.push_back(pad.instance_id);
  EXPECT_EQ(instances, (std::vector<std::u16string>{u"QUORV-00000001", u"QUORV-00000002"}));
  EXPECT_EQ(GetState(second).status, STATUS_SUCCESS);
}

TEST_F(GamepadBusTest, SerialsAreEightUpperCaseHexDigits) {
  QuorvXusbGetBusContext(bus_)->SerialCounter = 0x00ABCDE;
  PlugInPad();
  EXPECT_EQ(Pads().at(0).instance_id, u"QUORV-000ABCDF");
}

}  // namespace
}  // namespace gamepad_test
