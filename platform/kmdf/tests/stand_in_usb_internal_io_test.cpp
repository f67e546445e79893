// Internal device controls sent to a USB device's driver the way the driver above it sends them: the
// URB in Argument1, answers in the URB, requests left pending, cancelled, and ended by removal.

#include <array>
#include <future>
#include <vector>

#include "platform/sim/call_script.h"
#include "usb_device_fixture.h"

namespace {

using usb_test::interrupt_in;
using winsim::kmdf::InternalIoResult;
using winsim::kmdf::InternalIoTarget;
using InternalIoTest = usb_test::UsbDeviceTest;
using Bytes = std::vector<UCHAR>;

URB descriptor_request(UCHAR type, void* buffer, ULONG length) {
  URB urb{};
  // Asks for a descriptor of the given type at index 0 and language 0, with buffer and length as
  // the transfer and no MDL.
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), type, 0, 0, buffer, nullptr,
                               length, nullptr);
  return urb;
}

URB vendor_read(UCHAR setup_length, void* buffer, ULONG length) {
  URB urb{};
  auto& control = urb.UrbControlTransfer;
  control.Hdr.Length = sizeof(control);
  control.Hdr.Function = URB_FUNCTION_CONTROL_TRANSFER;
  // Direction in on the default pipe, so the URB needs no pipe handle.
  control.TransferFlags = USBD_TRANSFER_DIRECTION_IN | USBD_DEFAULT_PIPE_TRANSFER;
  control.TransferBuffer = buffer;
  control.TransferBufferLength = length;
  // setup_length goes into the setup packet's seventh byte; the cases below vary it against the
  // buffer length.
  const UCHAR setup[8] = {0xC1, 0x01, 0x00, 0x01, 0x00, 0x00, setup_length, 0x00};
  std::copy(std::begin(setup), std::end(setup), control.SetupPacket);
  return urb;
}

TEST_F(InternalIoTest, TheDriverFindsTheUrbInArgument1OfAnInternalDeviceControl) {
  std::array<UCHAR, 18> buffer{};
  URB urb = descriptor_request(USB_DEVICE_DESCRIPTOR_TYPE, buffer.data(), 18);
  InternalIoTarget target(device_);
  // Information is 0, because the answer is carried in the URB and not in the request.
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb), (InternalIoResult{STATUS_SUCCESS, 0}));
  const auto seen = usbdev_probe::LastSeen();
  EXPECT_EQ(seen.type, WdfRequestTypeDeviceControlInternal);
  EXPECT_EQ(seen.io_control_code, IOCTL_INTERNAL_USB_SUBMIT_URB);
  // The driver got the caller's URB by its address, not a copy of it.
  EXPECT_EQ(seen.argument1, &urb);
}

// One row per URB: build makes it over a 64-byte buffer of which buffer_length bytes are offered;
// status is the request's answer, and urb_status and transfer_length are what the URB holds
// afterwards.
struct UrbCase {
  const char* name;
  URB (*build)(void* buffer, ULONG length);
  ULONG buffer_length;
  NTSTATUS status;
  USBD_STATUS urb_status;
  ULONG transfer_length;
};

// Successful rows shrink the transfer length to what came back, for example 63 of the 64 bytes
// offered for the whole configuration; failing rows leave it at the length sent. The "head" row
// ignores n and always asks for 9 bytes.
const UrbCase kUrbCases[] = {
    {"device descriptor",
     [](void* b, ULONG n) { return descriptor_request(USB_DEVICE_DESCRIPTOR_TYPE, b, n); }, 64,
     STATUS_SUCCESS, USBD_STATUS_SUCCESS, 18},
    {"head of the configuration",
     [](void* b, ULONG) { return descriptor_request(USB_CONFIGURATION_DESCRIPTOR_TYPE, b, 9); }, 64,
     STATUS_SUCCESS, USBD_STATUS_SUCCESS, 9},
    {"whole configuration",
     [](void* b, ULONG n) { return descriptor_request(USB_CONFIGURATION_DESCRIPTOR_TYPE, b, n); }, 64,
     STATUS_SUCCESS, USBD_STATUS_SUCCESS, 63},
    {"string descriptor",
     [](void* b, ULONG n) { return descriptor_request(USB_STRING_DESCRIPTOR_TYPE, b, n); }, 64,
     STATUS_NOT_SUPPORTED, USBD_STATUS_INVALID_URB_FUNCTION, 64},
    {"4-byte vendor read", [](void* b, ULONG n) { return vendor_read(4, b, n); }, 64, STATUS_SUCCESS,
     USBD_STATUS_SUCCESS, 4},
    {"4-byte vendor read into 2 bytes", [](void* b, ULONG n) { return vendor_read(4, b, n); }, 2,
     STATUS_BUFFER_TOO_SMALL, USBD_STATUS_INVALID_URB_FUNCTION, 2},
    {"20-byte vendor read", [](void* b, ULONG n) { return vendor_read(20, b, n); }, 64, STATUS_UNSUCCESSFUL,
     USBD_STATUS_STALL_PID, 64},
    {"transfer on a pipe the device lacks", [](void* b, ULONG n) { return interrupt_in(0x82, b, n); }, 64,
     STATUS_INVALID_PARAMETER, USBD_STATUS_INVALID_URB_FUNCTION, 64},
};

TEST_F(InternalIoTest, UrbsAreAnsweredInTheUrbAndTheRequestStatus) {
  InternalIoTarget target(device_);
  for (const UrbCase& sent : kUrbCases) {
    // The same target serves every row, and SCOPED_TRACE names the row in any failure.
    SCOPED_TRACE(sent.name);
    std::array<UCHAR, 64> buffer{};
    URB urb = sent.build(buffer.data(), sent.buffer_length);
    EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb).status, sent.status);
    EXPECT_EQ(urb.UrbHeader.Status, sent.urb_status);
    // TransferBufferLength is read through the bulk view, which holds it at the same place as the
    // control and descriptor requests do.
    EXPECT_EQ(urb.UrbBulkOrInterruptTransfer.TransferBufferLength, sent.transfer_length);
  }
}

TEST_F(InternalIoTest, ControlsWithoutAUrbTakeArgument1AsTheirData) {
  InternalIoTarget target(device_);
  ULONG port_status = 0;
  // Without a URB, Argument1 points at the data itself: the driver writes the port status into
  // this ULONG.
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port_status).status, STATUS_SUCCESS);
  EXPECT_EQ(port_status, USBD_PORT_ENABLED | USBD_PORT_CONNECTED);
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, nullptr).status, STATUS_INVALID_PARAMETER);
  // A code the driver does not handle is refused as an invalid request.
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_RESET_PORT, nullptr).status, STATUS_INVALID_DEVICE_REQUEST);
}

TEST_F(InternalIoTest, SelectConfigurationFillsRecordsLaidOutOneAfterTheOther) {
  // Interface 0 with two pipes, interface 1 with one, interface 2 with none.
  constexpr ULONG kSize = GET_SELECT_CONFIGURATION_REQUEST_SIZE(3, 3);
  // The static_assert spells out the layout: the header up to Interface, then one record per
  // interface, each sized by its own pipe count.
  static_assert(kSize == offsetof(_URB_SELECT_CONFIGURATION, Interface) + GET_USBD_INTERFACE_SIZE(2) +
                             GET_USBD_INTERFACE_SIZE(1) + GET_USBD_INTERFACE_SIZE(0));
  // Kept in 64-bit words so that the URB built in it is 8-byte aligned.
  std::array<std::uint64_t, kSize / 8> storage{};
  auto& select = reinterpret_cast<PURB>(storage.data())->UrbSelectConfiguration;
  USB_CONFIGURATION_DESCRIPTOR descriptor{};
  select.Hdr.Length = kSize;
  select.Hdr.Function = URB_FUNCTION_SELECT_CONFIGURATION;
  select.ConfigurationDescriptor = &descriptor;
  std::vector<PUSBD_INTERFACE_INFORMATION> records;
  // Each record's Length advances the cursor, so the three records sit back to back, the way the
  // driver walks them.
  auto* at = reinterpret_cast<PUCHAR>(&select.Interface);
  for (ULONG pipes : {2u, 1u, 0u}) {
    auto* record = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(at);
    record->Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
    record->NumberOfPipes = pipes;
    records.push_back(record);
    at += record->Length;
  }
  InternalIoTarget target(device_);
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, storage.data()).status, STATUS_SUCCESS);
  // The driver writes its answers into the records: pipe handles, interface numbers, endpoint
  // addresses and pipe types.
  EXPECT_EQ(records[0]->Pipes[1].PipeHandle, UsbDevPipeHandle(0x01));
  EXPECT_EQ(records[1]->InterfaceNumber, 1);
  EXPECT_EQ(records[1]->Pipes[0].EndpointAddress, 0x83);
  EXPECT_EQ(records[1]->Pipes[0].PipeType, UsbdPipeTypeInterrupt);
  EXPECT_EQ(records[2]->InterfaceNumber, 2);
  // A record that claims fewer pipes than the interface has is refused.
  records[1]->NumberOfPipes = 0;
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, storage.data()).status, STATUS_INVALID_PARAMETER);
}

TEST_F(InternalIoTest, AnInterruptInTransferStaysPendingUntilTheDeviceHasData) {
  InternalIoTarget target(device_);
  std::array<UCHAR, 32> buffer{};
  URB urb = interrupt_in(0x81, buffer.data(), 32);
  std::optional<InternalIoResult> reported;
  // Send returns at once, and the callback stores the result when the request completes.
  auto sent = target.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb, nullptr,
                          [&reported](const InternalIoResult& result) { reported = result; });
  // With no data from the device yet, the transfer stays pending in the driver.
  EXPECT_FALSE(sent->Completed());
  usbdev_probe::QueueMessage({0x01, 0x03, 0x0E});
  EXPECT_EQ(sent->Wait(), (InternalIoResult{STATUS_SUCCESS, 0}));
  EXPECT_EQ(reported, sent->Wait());
  // The URB's length shrinks from 32 to the 3 bytes the message had.
  EXPECT_EQ(urb.UrbBulkOrInterruptTransfer.TransferBufferLength, 3u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{0x01, 0x03, 0x0E}));
  EXPECT_FALSE(sent->Cancel()) << "a completed request has nothing to cancel";
}

TEST_F(InternalIoTest, CancelEndsATransferWaitingInTheDriversQueue) {
  InternalIoTarget target(device_);
  std::array<UCHAR, 32> buffer{};
  URB urb = interrupt_in(0x83, buffer.data(), 32);
  auto sent = target.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb);
  // A zero wait reports no result, which shows the transfer is still pending when it is cancelled.
  EXPECT_EQ(sent->WaitFor(std::chrono::milliseconds(0)), std::nullopt);
  EXPECT_TRUE(sent->Cancel());
  EXPECT_EQ(sent->Wait().status, STATUS_CANCELLED);
}

TEST_F(InternalIoTest, AbortPipeEndsEveryParkedTransfer) {
  InternalIoTarget target(device_);
  std::array<UCHAR, 32> first_buffer{};
  std::array<UCHAR, 32> second_buffer{};
  URB first = interrupt_in(0x81, first_buffer.data(), 32);
  URB second = interrupt_in(0x83, second_buffer.data(), 32);
  auto first_sent = target.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &first);
  auto second_sent = target.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &second);
  URB abort{};
  abort.UrbPipeRequest.Hdr.Length = sizeof(_URB_PIPE_REQUEST);
  abort.UrbPipeRequest.Hdr.Function = URB_FUNCTION_ABORT_PIPE;
  abort.UrbPipeRequest.PipeHandle = UsbDevPipeHandle(0x81);
  // Aborting pipe 0x81 ends both transfers, including the one on 0x83.
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, &abort).status, STATUS_SUCCESS);
  EXPECT_EQ(first_sent->Wait().status, STATUS_CANCELLED);
  EXPECT_EQ(second_sent->Wait().status, STATUS_CANCELLED);
  // The driver started its queues again after purging them: a new transfer waits.
  auto waiting = target.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &first);
  EXPECT_FALSE(waiting->Completed());
  waiting->Cancel();
  EXPECT_EQ(waiting->Wait().status, STATUS_CANCELLED);
}

TEST_F(InternalIoTest, APurgedQueueRefusesRequestsUntilItIsStartedAgain) {
  WDFQUEUE input = UsbDevGetDeviceContext(device_)->InputQueue;
  // Purging synchronously cancels what the queue holds and stops it from accepting new requests.
  WdfIoQueuePurgeSynchronously(input);
  EXPECT_EQ(WdfIoQueueGetState(input, nullptr, nullptr) & WdfIoQueueAcceptRequests, 0);
  InternalIoTarget target(device_);
  std::array<UCHAR, 32> buffer{};
  URB urb = interrupt_in(0x81, buffer.data(), 32);
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb).status, STATUS_WDF_BUSY)
      << "the driver completes the transfer with what forwarding it answered";
  WdfIoQueueStart(input);
  auto parked = target.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb);
  // Purging without waiting tells when the requests the queue presented have left the driver.
  std::promise<WDFQUEUE> purged;
  // The purge callback gets the queue and the context pointer and fulfils the promise, so get()
  // below blocks until the purge is done.
  WdfIoQueuePurge(
      input,
      [](WDFQUEUE queue, WDFCONTEXT context) {
        static_cast<std::promise<WDFQUEUE>*>(context)->set_value(queue);
      },
      &purged);
  EXPECT_EQ(purged.get_future().get(), input);
  EXPECT_EQ(parked->Wait().status, STATUS_CANCELLED);
  // Once restarted after the purge, the queue accepts a new transfer and holds it again.
  WdfIoQueueStart(input);
  parked = target.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb);
  EXPECT_FALSE(parked->Completed());
  EXPECT_TRUE(parked->Cancel());
  EXPECT_EQ(parked->Wait().status, STATUS_CANCELLED);
}

TEST_F(InternalIoTest, AnMdlDescribesTheBufferWhenTheUrbHasNoAddress) {
  std::array<UCHAR, 18> buffer{};
  // Describes the 18-byte buffer; MmBuildMdlForNonPagedPool fills in the pages the driver needs in
  // order to map it.
  PMDL mdl = IoAllocateMdl(buffer.data(), 18, FALSE, FALSE, nullptr);
  ASSERT_NE(mdl, nullptr);
  EXPECT_EQ(MmGetMdlVirtualAddress(mdl), buffer.data());
  EXPECT_EQ(MmGetMdlByteCount(mdl), 18u);
  MmBuildMdlForNonPagedPool(mdl);
  // The URB carries no address, so the driver has only the MDL to write through.
  URB urb = descriptor_request(USB_DEVICE_DESCRIPTOR_TYPE, nullptr, 18);
  urb.UrbControlDescriptorRequest.TransferBufferMDL = mdl;
  InternalIoTarget target(device_);
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb).status, STATUS_SUCCESS);
  // 0x12 is 18, the device descriptor's length, followed by its type.
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(buffer[1], USB_DEVICE_DESCRIPTOR_TYPE);
  // When no system address can be had for the MDL, the driver has no buffer to fill.
  winsim::FailCall("MmGetSystemAddressForMdlSafe", static_cast<std::uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb).status, STATUS_INVALID_USER_BUFFER);
  IoFreeMdl(mdl);
}

TEST_F(InternalIoTest, RemovalCancelsParkedTransfersAndRefusesLaterOnes) {
  InternalIoTarget target(device_);
  std::array<UCHAR, 32> buffer{};
  URB urb = interrupt_in(0x83, buffer.data(), 32);
  auto parked = target.Send(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb);
  // Removing the device cancels the parked transfer and marks the target removed; requests sent
  // after that are refused with STATUS_DEVICE_REMOVED.
  remove();
  EXPECT_EQ(parked->Wait().status, STATUS_CANCELLED);
  EXPECT_TRUE(target.Removed());
  EXPECT_EQ(target.Call(IOCTL_INTERNAL_USB_SUBMIT_URB, &urb).status, STATUS_DEVICE_REMOVED);
}

}  // namespace
