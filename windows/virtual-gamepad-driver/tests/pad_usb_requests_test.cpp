// What a pad answers to the driver above it outside its interrupt endpoints: the USB internal I/O
// controls, descriptors, configuration and interface selection, control transfers and the URB status
// rule.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "pad_fixture.h"

namespace gamepad_test {
namespace {

std::vector<UCHAR> Hex(const std::string& text) {
  std::istringstream in(text);
  std::vector<UCHAR> bytes;
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<UCHAR>(value));
  return bytes;
}

const std::vector<UCHAR> kDevice = Hex("12 01 00 02 FF FF FF 08 5E 04 8E 02 14 01 01 02 03 01");
const std::vector<UCHAR> kConfiguration =
    Hex("09 02 99 00 04 01 00 A0 FA"
        " 09 04 00 00 02 FF 5D 01 00  11 21 00 01 01 25 81 14 00 00 00 00 13 01 08 00 00"
        " 07 05 81 03 20 00 04  07 05 01 03 20 00 08"
        " 09 04 01 00 04 FF 5D 03 00"
        " 1B 21 00 01 01 01 82 40 01 02 20 16 83 00 00 00 00 00 00 16 03 00 00 00 00 00 00"
        " 07 05 82 03 20 00 02  07 05 02 03 20 00 04  07 05 83 03 20 00 40  07 05 03 03 20 00 10"
        " 09 04 02 00 01 FF 5D 02 00  09 21 00 01 01 22 84 07 00  07 05 84 03 20 00 10"
        " 09 04 03 00 00 FF FD 13 04  06 41 00 01 01 03");

struct UsbDescriptorCase {
  const char* name;
  UCHAR type;
  ULONG length;
  NTSTATUS status;
  std::vector<UCHAR> expected;
};

class Descriptors : public PadTest, public testing::WithParamInterface<UsbDescriptorCase> {};

TEST_P(Descriptors, CopyAsMuchAsAskedOfTheDescriptor) {
  const UsbDescriptorCase& check = GetParam();
  std::vector<UCHAR> buffer(check.length, 0xEE);
  URB urb{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), check.type, 0, 0, buffer.data(),
                               nullptr, check.length, nullptr);
  EXPECT_EQ(Submit(&urb).status, check.status);
  if (check.status != STATUS_SUCCESS) {
    EXPECT_EQ(urb.UrbHeader.Status, USBD_STATUS_INVALID_URB_FUNCTION);
    return;
  }
  EXPECT_EQ(urb.UrbHeader.Status, USBD_STATUS_SUCCESS);
  ASSERT_EQ(urb.UrbControlDescriptorRequest.TransferBufferLength, check.expected.size());
  EXPECT_EQ(std::vector<UCHAR>(buffer.begin(), buffer.begin() + static_cast<long>(check.expected.size())),
            check.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pad, Descriptors,
    testing::Values(
        UsbDescriptorCase{"Device", USB_DEVICE_DESCRIPTOR_TYPE, 18, STATUS_SUCCESS, kDevice},
        UsbDescriptorCase{"DeviceIntoALargerBuffer", USB_DEVICE_DESCRIPTOR_TYPE, 64, STATUS_SUCCESS, kDevice},
        UsbDescriptorCase{"DeviceHead", USB_DEVICE_DESCRIPTOR_TYPE, 8, STATUS_SUCCESS,
                          std::vector<UCHAR>(kDevice.begin(), kDevice.begin() + 8)},
        UsbDescriptorCase{"ConfigurationHeader", USB_CONFIGURATION_DESCRIPTOR_TYPE, 9, STATUS_SUCCESS,
                          std::vector<UCHAR>(kConfiguration.begin(), kConfiguration.begin() + 9)},
        UsbDescriptorCase{"WholeConfiguration", USB_CONFIGURATION_DESCRIPTOR_TYPE, 255, STATUS_SUCCESS,
                          kConfiguration},
        UsbDescriptorCase{"String", USB_STRING_DESCRIPTOR_TYPE, 64, STATUS_NOT_SUPPORTED, {}}),
    [](const testing::TestParamInfo<UsbDescriptorCase>& param) { return std::string(param.param.name); });

TEST_F(PadTest, TheConfigurationDescriptorIsTheLengthItDeclares) {
  ASSERT_EQ(kConfiguration.size(), 153u);
  EXPECT_EQ(kConfiguration[2] | (kConfiguration[3] << 8), 153);
}

TEST_F(PadTest, ATransferWithoutBufferIsRefused) {
  URB urb{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0,
                               0, nullptr, nullptr, 18, nullptr);
  EXPECT_EQ(Submit(&urb).status, STATUS_INVALID_USER_BUFFER);
  EXPECT_EQ(urb.UrbHeader.Status, USBD_STATUS_INVALID_URB_FUNCTION);
  auto transfer = InterruptTransfer(kPipe81, true, {});
  EXPECT_EQ(Submit(&transfer->urb).status, STATUS_INVALID_USER_BUFFER);
}

TEST_F(PadTest, ADescriptorReadsIntoAnMdlWhenTheBufferPointerIsNull) {
  std::vector<UCHAR> buffer(18);
  PMDL mdl = IoAllocateMdl(buffer.data(), 18, FALSE, FALSE, nullptr);
  ASSERT_NE(mdl, nullptr);
  MmBuildMdlForNonPagedPool(mdl);
  URB urb{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0,
                               0, nullptr, mdl, 18, nullptr);
  EXPECT_EQ(Submit(&urb).status, STATUS_SUCCESS);
  EXPECT_EQ(buffer, kDevice);
  IoFreeMdl(mdl);
}

struct ControlTransferCase {
  const char* name;
  UCHAR w_length;
  ULONG buffer_length;
  NTSTATUS status;
  USBD_STATUS urb_status;
  ULONG transfer_length;  // afterwards
};

class ControlTransfers : public PadTest, public testing::WithParamInterface<ControlTransferCase> {};

TEST_P(ControlTransfers, AnswerByTheRequestedLength) {
  const ControlTransferCase& check = GetParam();
  std::vector<UCHAR> buffer(check.buffer_length + 1, 0xEE);
  URB urb{};
  urb.UrbHeader.Length = sizeof(_URB_CONTROL_TRANSFER);
  urb.UrbHeader.Function = URB_FUNCTION_CONTROL_TRANSFER;
  urb.UrbControlTransfer.TransferFlags = USBD_TRANSFER_DIRECTION_IN | USBD_DEFAULT_PIPE_TRANSFER;
  urb.UrbControlTransfer.TransferBuffer = buffer.data();
  urb.UrbControlTransfer.TransferBufferLength = check.buffer_length;
  const UCHAR setup[8] = {0xC1, 0x01, 0x00, 0x01, 0x00, 0x00, check.w_length, 0x00};
  std::memcpy(urb.UrbControlTransfer.SetupPacket, setup, sizeof(setup));

  EXPECT_EQ(Submit(&urb).status, check.status);
  EXPECT_EQ(urb.UrbHeader.Status, check.urb_status);
  EXPECT_EQ(urb.UrbControlTransfer.TransferBufferLength, check.transfer_length);
  EXPECT_EQ(buffer.back(), 0xEE) << "nothing written past the buffer";
}

INSTANTIATE_TEST_SUITE_P(
    Pad, ControlTransfers,
    testing::Values(ControlTransferCase{"Eight", 8, 8, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID, 8},
                    ControlTransferCase{"Twenty", 20, 20, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID, 20},
                    ControlTransferCase{"FourBytes", 4, 4, STATUS_SUCCESS, USBD_STATUS_SUCCESS, 4},
                    ControlTransferCase{"FourIntoMore", 4, 16, STATUS_SUCCESS, USBD_STATUS_SUCCESS, 4},
                    ControlTransferCase{"FourIntoTwo", 4, 2, STATUS_BUFFER_TOO_SMALL,
                                        USBD_STATUS_INVALID_URB_FUNCTION, 2},
                    ControlTransferCase{"OtherLengthNoData", 0x12, 0x12, STATUS_SUCCESS, USBD_STATUS_SUCCESS,
                                        0x12}),
    [](const testing::TestParamInfo<ControlTransferCase>& param) { return std::string(param.param.name); });

TEST_F(PadTest, TheVendorReadAnswersTheSameFourBytesEveryTime) {
  std::array<std::array<UCHAR, 4>, 2> answers{};
  for (auto& answer : answers) {
    URB urb{};
    urb.UrbHeader.Length = sizeof(_URB_CONTROL_TRANSFER);
    urb.UrbHeader.Function = URB_FUNCTION_CONTROL_TRANSFER;
    urb.UrbControlTransfer.TransferBuffer = answer.data();
    urb.UrbControlTransfer.TransferBufferLength = 4;
    urb.UrbControlTransfer.SetupPacket[6] = 4;
    ASSERT_EQ(Submit(&urb).status, STATUS_SUCCESS);
  }
  EXPECT_EQ(answers[0], answers[1]);
}

struct IoControlCase {
  const char* name;
  ULONG code;
  bool with_argument;
  NTSTATUS status;
};

class InternalIoControls : public PadTest, public testing::WithParamInterface<IoControlCase> {};

TEST_P(InternalIoControls, AnswerByCode) {
  const IoControlCase& check = GetParam();
  ULONG word = 0xAAAAAAAA;
  EXPECT_EQ(target_->Call(check.code, check.with_argument ? &word : nullptr).status, check.status);
  if (check.code == IOCTL_INTERNAL_USB_GET_PORT_STATUS && check.with_argument) {
    EXPECT_EQ(word, 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pad, InternalIoControls,
    testing::Values(
        IoControlCase{"PortStatus", IOCTL_INTERNAL_USB_GET_PORT_STATUS, true, STATUS_SUCCESS},
        IoControlCase{"PortStatusNowhere", IOCTL_INTERNAL_USB_GET_PORT_STATUS, false,
                      STATUS_INVALID_PARAMETER},
        IoControlCase{"ResetPort", IOCTL_INTERNAL_USB_RESET_PORT, false, STATUS_SUCCESS},
        IoControlCase{"IdleNotification", IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION, false, STATUS_SUCCESS},
        IoControlCase{"SubmitWithoutUrb", IOCTL_INTERNAL_USB_SUBMIT_URB, false, STATUS_INVALID_PARAMETER},
        IoControlCase{"Unknown", CTL_CODE(FILE_DEVICE_USB, 0x0FF, METHOD_NEITHER, FILE_ANY_ACCESS), true,
                      STATUS_INVALID_DEVICE_REQUEST}),
    [](const testing::TestParamInfo<IoControlCase>& param) { return std::string(param.param.name); });

TEST_F(PadTest, UrbFunctionsWithoutDataAndUnknownOnes) {
  const std::pair<USHORT, NTSTATUS> cases[] = {
      {URB_FUNCTION_GET_STATUS_FROM_DEVICE, STATUS_SUCCESS},
      {URB_FUNCTION_GET_STATUS_FROM_INTERFACE, STATUS_SUCCESS},
      {URB_FUNCTION_GET_STATUS_FROM_ENDPOINT, STATUS_SUCCESS},
      {URB_FUNCTION_VENDOR_DEVICE, STATUS_NOT_SUPPORTED},
      {URB_FUNCTION_GET_CONFIGURATION, STATUS_NOT_SUPPORTED},
  };
  for (const auto& [function, status] : cases) {
    URB urb{};
    urb.UrbHeader.Length = sizeof(_URB_CONTROL_GET_STATUS_REQUEST);
    urb.UrbHeader.Function = function;
    urb.UrbHeader.Status = 0x12345678;
    EXPECT_EQ(Submit(&urb).status, status) << function;
    EXPECT_EQ(urb.UrbHeader.Status,
              NT_SUCCESS(status) ? USBD_STATUS_SUCCESS : USBD_STATUS_INVALID_URB_FUNCTION)
        << function;
  }
}

// A select-configuration request laid out as USBD_CreateConfigurationRequestEx lays it out: one record
// per interface, each as long as its pipes need.
struct SelectConfiguration {
  UrbBuffer storage;
  std::vector<ULONG> offsets;
  USB_CONFIGURATION_DESCRIPTOR descriptor{};

  explicit SelectConfiguration(const std::vector<ULONG>& pipes_per_interface) {
    ULONG offset = FIELD_OFFSET(_URB_SELECT_CONFIGURATION, Interface);
    for (ULONG pipes : pipes_per_interface) {
      offsets.push_back(offset);
      auto* record = Record(offsets.size() - 1);
      record->Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
      record->NumberOfPipes = pipes;
      record->AlternateSetting = 0x07;  // left as the caller gave it
      offset += record->Length;
    }
    PURB urb = storage.urb();
    urb->UrbHeader.Length = static_cast<USHORT>(offset);
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    urb->UrbSelectConfiguration.ConfigurationDescriptor = &descriptor;
  }
  PUSBD_INTERFACE_INFORMATION Record(size_t index) {
    return reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(storage.bytes.data() + offsets[index]);
  }
};

struct ExpectedInterface {
  UCHAR number;
  UCHAR sub_class;
  UCHAR protocol;
  std::vector<std::pair<UCHAR, UCHAR>> pipes;  // endpoint, interval
};

const ExpectedInterface kInterfaces[] = {
    {0, 0x5D, 0x01, {{0x81, 4}, {0x01, 8}}},
    {1, 0x5D, 0x03, {{0x82, 4}, {0x02, 8}, {0x83, 8}, {0x03, 8}}},
    {2, 0x5D, 0x02, {{0x84, 4}}},
    {3, 0xFD, 0x13, {}},
};

void ExpectInterface(const USBD_INTERFACE_INFORMATION& record, const ExpectedInterface& expected) {
  EXPECT_EQ(record.InterfaceNumber, expected.number);
  EXPECT_EQ(record.AlternateSetting, 0x07);
  EXPECT_EQ(record.Class, 0xFF);
  EXPECT_EQ(record.SubClass, expected.sub_class);
  EXPECT_EQ(record.Protocol, expected.protocol);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(record.InterfaceHandle), 0xFFFF0000u);
  EXPECT_EQ(record.NumberOfPipes, expected.pipes.size());
  for (size_t i = 0; i < expected.pipes.size(); ++i) {
    const USBD_PIPE_INFORMATION& pipe = record.Pipes[i];
    EXPECT_EQ(pipe.EndpointAddress, expected.pipes[i].first);
    EXPECT_EQ(pipe.Interval, expected.pipes[i].second);
    EXPECT_EQ(pipe.MaximumPacketSize, 32);
    EXPECT_EQ(pipe.PipeType, UsbdPipeTypeInterrupt);
    EXPECT_EQ(pipe.MaximumTransferSize, 0x400000u);
    EXPECT_EQ(pipe.PipeFlags, 0u);
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(pipe.PipeHandle), 0xFFFF0000u | expected.pipes[i].first);
  }
}

TEST_F(PadTest, SelectConfigurationFillsEveryInterfaceAndPipe) {
  SelectConfiguration request({2, 4, 1, 0});
  ASSERT_EQ(Submit(request.storage.urb()).status, STATUS_SUCCESS);
  EXPECT_EQ(request.storage.urb()->UrbHeader.Status, USBD_STATUS_SUCCESS);
  for (size_t i = 0; i < 4; ++i) ExpectInterface(*request.Record(i), kInterfaces[i]);
}

TEST_F(PadTest, UnconfiguringTouchesNothing) {
  SelectConfiguration request({2, 4, 1, 0});
  request.storage.urb()->UrbSelectConfiguration.ConfigurationDescriptor = nullptr;
  ASSERT_EQ(Submit(request.storage.urb()).status, STATUS_SUCCESS);
  EXPECT_EQ(request.Record(0)->InterfaceHandle, nullptr);
}

struct SelectFault {
  const char* name;
  std::function<void(SelectConfiguration&)> damage;
};

class SelectConfigurationFaults : public PadTest, public testing::WithParamInterface<SelectFault> {};

TEST_P(SelectConfigurationFaults, AreInvalidParameters) {
  SelectConfiguration request({2, 4, 1, 0});
  GetParam().damage(request);
  EXPECT_EQ(Submit(request.storage.urb()).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(request.storage.urb()->UrbHeader.Status, USBD_STATUS_INVALID_URB_FUNCTION);
}

INSTANTIATE_TEST_SUITE_P(
    Pad, SelectConfigurationFaults,
    testing::Values(
        SelectFault{"UrbEndsInsideTheLastRecord",
                    [](SelectConfiguration& r) { r.storage.urb()->UrbHeader.Length -= 1; }},
        SelectFault{"UrbEndsBeforeTheRecords",
                    [](SelectConfiguration& r) { r.storage.urb()->UrbHeader.Length = sizeof(_URB_HEADER); }},
        SelectFault{"RecordShorterThanItsPipes", [](SelectConfiguration& r) { r.Record(1)->Length -= 24; }},
        SelectFault{"TooFewPipesOffered", [](SelectConfiguration& r) { r.Record(0)->NumberOfPipes = 1; }},
        SelectFault{"ZeroLengthRecord", [](SelectConfiguration& r) { r.Record(2)->Length = 0; }}),
    [](const testing::TestParamInfo<SelectFault>& param) { return std::string(param.param.name); });

TEST_F(PadTest, SelectInterfaceFillsInterfacesOneAndTwoOnly) {
  for (UCHAR number = 0; number < 4; ++number) {
    UrbBuffer storage;
    PURB urb = storage.urb();
    const ULONG pipes = static_cast<ULONG>(kInterfaces[number].pipes.size());
    urb->UrbHeader.Length =
        static_cast<USHORT>(FIELD_OFFSET(_URB_SELECT_INTERFACE, Interface) + GET_USBD_INTERFACE_SIZE(pipes));
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_INTERFACE;
    urb->UrbSelectInterface.Interface.Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
    urb->UrbSelectInterface.Interface.InterfaceNumber = number;
    urb->UrbSelectInterface.Interface.AlternateSetting = 0x07;
    urb->UrbSelectInterface.Interface.NumberOfPipes = pipes;
    if (number == 1 || number == 2) {
      ASSERT_EQ(Submit(urb).status, STATUS_SUCCESS) << int{number};
      ExpectInterface(urb->UrbSelectInterface.Interface, kInterfaces[number]);
    } else {
      EXPECT_EQ(Submit(urb).status, STATUS_INVALID_PARAMETER) << int{number};
    }
  }
}

}  // namespace
}  // namespace gamepad_test
