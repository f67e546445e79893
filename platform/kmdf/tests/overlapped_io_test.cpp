// Overlapped I/O on a driver's device: requests that wait in the driver finish later into the caller's
// OVERLAPPED and its event, GetOverlappedResult reports them, and CancelIoEx cancels one by its OVERLAPPED.

#include <cstring>

#include "sample_driver_fixture.h"

namespace {

using kmdf_test::eventually;

constexpr ULONG_PTR kPending = 0x103;

class OverlappedIoTest : public kmdf_test::SampleDriverTest {
 protected:
  // Opens the sample device's user link for reading and writing with FILE_FLAG_OVERLAPPED and no
  // sharing. On this handle, DeviceIoControl, ReadFile and WriteFile can return before the driver
  // finishes. CreateFileW's result is wrapped as it comes back, so a failed open must be caught
  // through valid().
  static quorv::OwnedHandle open_overlapped() {
    return quorv::OwnedHandle(CreateFileW(SAMPLE_USER_LINK, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  }
  // An OVERLAPPED with a manual-reset event, signalled beforehand so that the start visibly resets it.
  struct Io {
    // The first TRUE makes the event manual-reset, so it stays signalled after a wait until the
    // next start resets it. The second TRUE creates it already signalled. hEvent is set here so
    // that every start through this Io reports into this event.
    Io() : event(CreateEventW(nullptr, TRUE, TRUE, nullptr)) { overlapped.hEvent = event.get(); }
    quorv::OwnedHandle event;
    // Value-initialised so Offset, OffsetHigh, Internal and InternalHigh start at zero, as a fresh
    // overlapped request needs.
    OVERLAPPED overlapped{};
    // Uses a zero timeout, so it never blocks. Because the event is manual-reset, checking it does
    // not clear it.
    bool signalled() const { return WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0; }
  };
  // Passes nullptr for the returned byte count because with an OVERLAPPED the count is read later
  // from GetOverlappedResult or InternalHigh. The const_cast is there only because DeviceIoControl
  // takes a non-const input pointer.
  static BOOL start(HANDLE device, DWORD code, Io& io, const void* input = nullptr, DWORD input_size = 0,
                    void* output = nullptr, DWORD output_size = 0) {
    return DeviceIoControl(device, code, const_cast<void*>(input), input_size, output, output_size, nullptr,
                           &io.overlapped);
  }
};

TEST_F(OverlappedIoTest, ARequestHeldByTheDriverFinishesLaterWithItsStatus) {
  struct Case {
    const char* name;
    NTSTATUS status;
    ULONG_PTR information;
    BOOL ok;
    DWORD error;
  };
  // Each case gives the status and Information the driver completes with, and what
  // GetOverlappedResult must then report. The warning STATUS_BUFFER_OVERFLOW still fails the call
  // with ERROR_MORE_DATA, yet it transfers its 2 bytes. The error case transfers none.
  const Case cases[] = {
      {"success", STATUS_SUCCESS, 2, TRUE, ERROR_SUCCESS},
      {"warning", STATUS_BUFFER_OVERFLOW, 2, FALSE, ERROR_MORE_DATA},
      {"error", STATUS_INVALID_PARAMETER, 0, FALSE, ERROR_INVALID_PARAMETER},
  };
  auto device = open_overlapped();
  ASSERT_TRUE(device.valid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Io io;
    const UCHAR input[4] = {7, 8, 9, 10};
    // Starts zeroed so that output[0] shows whether data came back: 7, taken from input[0], when
    // Information is non-zero, and 0 otherwise.
    UCHAR output[4] = {};
    EXPECT_FALSE(start(device.get(), IOCTL_SAMPLE_HOLD, io, input, sizeof(input), output, sizeof(output)));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    // The request is held in the driver only after the pending return, so the test polls until the
    // driver reports exactly one held request.
    ASSERT_TRUE(eventually([] { return sample_probe::HeldCount() == 1; }));
    EXPECT_FALSE(HasOverlappedIoCompleted(&io.overlapped));
    EXPECT_FALSE(io.signalled());
    // Preset to 99 so that the final check of bytes proves the waiting GetOverlappedResult wrote
    // it.
    DWORD bytes = 99;
    // With bWait FALSE, the call returns at once and fails with ERROR_IO_INCOMPLETE while the
    // request is still pending.
    EXPECT_FALSE(GetOverlappedResult(device.get(), &io.overlapped, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

    sample_probe::ReleaseHeld(c.status, c.information);
    // With bWait TRUE, the call blocks until the release completes the request, then fills bytes
    // from InternalHigh.
    const BOOL ok = GetOverlappedResult(device.get(), &io.overlapped, &bytes, TRUE);
    // GetLastError is read only on failure, because after success it may hold an unrelated value.
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bytes, c.information);
    // Internal carries the raw NTSTATUS. The inner cast to ULONG makes an error status, whose top
    // bit is set, compare zero-extended rather than sign-extended in the 64-bit field.
    EXPECT_EQ(io.overlapped.Internal, static_cast<ULONG_PTR>(static_cast<ULONG>(c.status)));
    EXPECT_TRUE(io.signalled());
    // Buffered output comes back unless the status is an error.
    EXPECT_EQ(output[0], c.information != 0 ? 7 : 0);
  }
}

TEST_F(OverlappedIoTest, RequestsTheDriverFinishesAtOnceReturnTheirResultDirectly) {
  auto overlapped_device = open_overlapped();
  auto synchronous_device = open();
  struct Case {
    const char* name;
    HANDLE device;
    int operation;  // 0 I/O control, 1 read, 2 write
    DWORD code;
    BOOL ok;
    DWORD error, bytes;
  };
  // Every case completes inside the call: three succeed with all 4 bytes, and the unhandled
  // control code fails at once. The last case shows that an OVERLAPPED passed on a handle opened
  // without FILE_FLAG_OVERLAPPED is still filled in.
  const Case cases[] = {
      {"echo", overlapped_device.get(), 0, IOCTL_SAMPLE_ECHO, TRUE, ERROR_SUCCESS, 4},
      {"unknown code", overlapped_device.get(), 0, CTL_CODE(FILE_DEVICE_UNKNOWN, 0x8FF, METHOD_BUFFERED, 0),
       FALSE, ERROR_INVALID_FUNCTION, 0},
      {"read", overlapped_device.get(), 1, 0, TRUE, ERROR_SUCCESS, 4},
      {"write", overlapped_device.get(), 2, 0, TRUE, ERROR_SUCCESS, 4},
      {"echo on a synchronous handle", synchronous_device.get(), 0, IOCTL_SAMPLE_ECHO, TRUE, ERROR_SUCCESS,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Io io;
    UCHAR data[4] = {1, 2, 3, 4};
    DWORD bytes = 0;
    BOOL ok = FALSE;
    switch (c.operation) {
      case 0:
        ok =
            DeviceIoControl(c.device, c.code, data, sizeof(data), data, sizeof(data), &bytes, &io.overlapped);
        break;
      case 1:
        ok = ReadFile(c.device, data, sizeof(data), &bytes, &io.overlapped);
        break;
      default:
        ok = WriteFile(c.device, data, sizeof(data), &bytes, &io.overlapped);
        break;
    }
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bytes, c.bytes);
    // Even though the result was returned directly, including a failure, the OVERLAPPED holds a
    // final status and InternalHigh holds the byte count, 0 for the failed code.
    EXPECT_TRUE(HasOverlappedIoCompleted(&io.overlapped));
    EXPECT_EQ(io.overlapped.InternalHigh, c.bytes);
    EXPECT_TRUE(io.signalled());
  }
}

TEST_F(OverlappedIoTest, CancelIoExWithAnOverlappedCancelsThatRequestAlone) {
  auto device = open_overlapped();
  Io first;
  Io second;
  // PARK requests wait in the driver's parking queue, so both starts return FALSE with the request
  // pending.
  ASSERT_FALSE(start(device.get(), IOCTL_SAMPLE_PARK, first));
  ASSERT_FALSE(start(device.get(), IOCTL_SAMPLE_PARK, second));
  // Both requests must be waiting before the cancel, so that it can show it picks just one.
  ASSERT_TRUE(eventually([] { return kmdf_test::counts_of(kmdf_test::parking_queue()).waiting == 2; }));
  // CancelIoEx with an OVERLAPPED targets only the request started with that OVERLAPPED on this
  // handle.
  EXPECT_TRUE(CancelIoEx(device.get(), &first.overlapped));
  DWORD bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(device.get(), &first.overlapped, &bytes, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  // A non-waiting check confirms that the second request is still pending after the first was
  // cancelled.
  EXPECT_FALSE(GetOverlappedResult(device.get(), &second.overlapped, &bytes, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  // The first request has already finished, so a second cancel finds nothing and fails with
  // ERROR_NOT_FOUND.
  EXPECT_FALSE(CancelIoEx(device.get(), &first.overlapped));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);

  // Closing the handle cancels what it still has waiting.
  device.reset();
  // The result is read from the OVERLAPPED by polling, because GetOverlappedResult would need the
  // device handle that reset has just closed.
  ASSERT_TRUE(eventually([&] { return HasOverlappedIoCompleted(&second.overlapped); }));
  EXPECT_EQ(second.overlapped.Internal, static_cast<ULONG_PTR>(static_cast<ULONG>(STATUS_CANCELLED)));
  EXPECT_TRUE(second.signalled());
}

}  // namespace
