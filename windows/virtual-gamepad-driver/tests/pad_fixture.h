#pragma once

// One plugged-in pad, reached as the driver above it reaches it: internal device controls carrying URBs.

#include <platform/sim/kmdf_internal_io.h>
#include <platform/usb.h>

#include <array>
#include <memory>
#include <vector>

#include "gamepad_bus_fixture.h"

namespace gamepad_test {

inline constexpr ULONG_PTR kPipe81 = 0xFFFF0081;
inline constexpr ULONG_PTR kPipe83 = 0xFFFF0083;
inline constexpr ULONG_PTR kPipe01 = 0xFFFF0001;

// A URB with room after it, as select-configuration requests carry their interface records there.
struct UrbBuffer {
  alignas(8) std::array<UCHAR, 512> bytes{};
  PURB urb() { return reinterpret_cast<PURB>(bytes.data()); }
};

class PadTest : public GamepadBusTest {
 protected:
  void SetUp() override {
    GamepadBusTest::SetUp();
    owner_ = PlugInPad();
    const auto pads = Pads();
    ASSERT_EQ(pads.size(), 1u);
    pad_ = pads.front().device;
    target_ = std::make_unique<winsim::kmdf::InternalIoTarget>(pad_);
  }
  void TearDown() override {
    target_.reset();
    GamepadBusTest::TearDown();
  }

  winsim::kmdf::InternalIoResult Submit(PURB urb) {
    return target_->Call(IOCTL_INTERNAL_USB_SUBMIT_URB, urb);
  }
  std::shared_ptr<winsim::kmdf::InternalIoRequest> SubmitPending(PURB urb) {
    return target_->Send(IOCTL_INTERNAL_USB_SUBMIT_URB, urb);
  }

  // An interrupt transfer on the pipe; IN when `in`, with a buffer of `length` bytes.
  struct Transfer {
    URB urb{};
    std::vector<UCHAR> buffer;
    std::vector<UCHAR> Received() const {
      return {buffer.begin(), buffer.begin() + urb.UrbBulkOrInterruptTransfer.TransferBufferLength};
    }
  };
  static std::unique_ptr<Transfer> InterruptTransfer(ULONG_PTR pipe, bool in, std::vector<UCHAR> buffer) {
    auto transfer = std::make_unique<Transfer>();
    transfer->buffer = std::move(buffer);
    UsbBuildInterruptOrBulkTransferRequest(
        &transfer->urb, sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER), reinterpret_cast<USBD_PIPE_HANDLE>(pipe),
        transfer->buffer.empty() ? nullptr : transfer->buffer.data(), nullptr,
        static_cast<ULONG>(transfer->buffer.size()),
        in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0, nullptr);
    return transfer;
  }
  static std::unique_ptr<Transfer> ReadOn(ULONG_PTR pipe, size_t length = 32) {
    return InterruptTransfer(pipe, true, std::vector<UCHAR>(length, 0xEE));
  }
  NTSTATUS Write(std::vector<UCHAR> bytes) {
    auto transfer = InterruptTransfer(kPipe01, false, std::move(bytes));
    return Submit(&transfer->urb).status;
  }
  // Reads the six start-up messages off endpoint 0x81.
  void PassStartup() {
    for (int i = 0; i < 6; ++i) {
      auto transfer = ReadOn(kPipe81);
      ASSERT_EQ(Submit(&transfer->urb).status, STATUS_SUCCESS);
    }
  }

  HANDLE owner_ = nullptr;
  WDFDEVICE pad_ = nullptr;
  std::unique_ptr<winsim::kmdf::InternalIoTarget> target_;
};

}  // namespace gamepad_test
