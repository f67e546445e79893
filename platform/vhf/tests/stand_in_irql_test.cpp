// Interrupt request levels in the framework stand-ins: which callbacks run raised, what a spin lock does
// to its holder, and a table of sample drivers that call what Windows allows only at PASSIVE_LEVEL from
// DISPATCH_LEVEL, each ending the process with the call and the level named, as the kernel's bug check
// would end Windows.

#include <gtest/gtest.h>
#include <platform/kmdf.h>
#include <platform/owned_handle.h>
#include <platform/sim/kmdf_control.h>
#include <platform/sim/vhf_control.h>
#include <platform/vhf.h>
#include <platform/win32.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

using winsim::vhf::OperationType;

constexpr std::u16string_view kService = u"QuorvIrqlSample";
constexpr DWORD kIoctlRun = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x900, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr std::chrono::milliseconds kLongWait{20000};
// One vendor-defined application collection with a 2-byte input and a 2-byte feature report.
UCHAR kFeatureDescriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                              0x08, 0x95, 0x02, 0x81, 0x02, 0xB1, 0x02, 0xC0};

// The sample driver: a control device whose default queue, at the execution level a test chooses, runs
// the test's code for each I/O control. The code may leave the request to a cancel routine; otherwise
// the callback completes it.
struct SampleDriver {
  WDF_EXECUTION_LEVEL queue_level = WdfExecutionLevelInheritFromParent;
  std::function<bool(WDFREQUEST)> in_queue;  // true: completed here
  WDFSPINLOCK spin_lock = nullptr;
  WDFWAITLOCK wait_lock = nullptr;
};
SampleDriver sample;

VOID SampleIoDeviceControl(WDFQUEUE, WDFREQUEST Request, size_t, size_t, ULONG) {
  if (sample.in_queue(Request)) WdfRequestComplete(Request, STATUS_SUCCESS);
}

NTSTATUS SampleDeviceAdd(WDFDRIVER, PWDFDEVICE_INIT DeviceInit) {
  DECLARE_CONST_UNICODE_STRING(name, TEXT("\\Device\\QuorvIrqlSample"));
  NTSTATUS status = WdfDeviceInitAssignName(DeviceInit, &name);
  WDFDEVICE device = nullptr;
  if (NT_SUCCESS(status)) status = WdfDeviceCreate(&DeviceInit, WDF_NO_OBJECT_ATTRIBUTES, &device);
  DECLARE_CONST_UNICODE_STRING(link, TEXT("\\DosDevices\\QuorvIrqlSample"));
  if (NT_SUCCESS(status)) status = WdfDeviceCreateSymbolicLink(device, &link);
  WDF_IO_QUEUE_CONFIG config;
  WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
  config.EvtIoDeviceControl = SampleIoDeviceControl;
  WDF_OBJECT_ATTRIBUTES attributes;
  WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
  attributes.ExecutionLevel = sample.queue_level;
  if (NT_SUCCESS(status)) status = WdfIoQueueCreate(device, &config, &attributes, WDF_NO_HANDLE);
  if (NT_SUCCESS(status)) status = WdfSpinLockCreate(WDF_NO_OBJECT_ATTRIBUTES, &sample.spin_lock);
  if (NT_SUCCESS(status)) status = WdfWaitLockCreate(WDF_NO_OBJECT_ATTRIBUTES, &sample.wait_lock);
  return status;
}

NTSTATUS SampleDriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, SampleDeviceAdd);
  return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

// The sample VHF source: what its callbacks do is the test's.
std::function<void(VHFOPERATIONHANDLE)> in_vhf_operation;
std::function<void()> in_ready_notification;

VOID SampleVhfOperation(PVOID, VHFOPERATIONHANDLE Operation, PVOID, PHID_XFER_PACKET) {
  in_vhf_operation(Operation);
}

VOID SampleReady(PVOID) {
  if (in_ready_notification) in_ready_notification();
}

// Creates a VHF device of the sample source with its callbacks, as the sample driver does; the status is
// VhfCreate's.
NTSTATUS CreateSampleSource(VHFHANDLE* handle) {
  VHF_CONFIG config;
  VHF_CONFIG_INIT(&config, reinterpret_cast<PDEVICE_OBJECT>(&sample), sizeof(kFeatureDescriptor),
                  kFeatureDescriptor);
  config.EvtVhfAsyncOperationGetFeature = SampleVhfOperation;
  config.EvtVhfReadyForNextReadReport = SampleReady;
  return VhfCreate(&config, handle);
}

// Creates and starts a VHF device of the sample source; the HID class's view of it.
std::shared_ptr<winsim::vhf::HidDevice> StartSampleSource(VHFHANDLE* handle) {
  EXPECT_EQ(CreateSampleSource(handle), STATUS_SUCCESS);
  EXPECT_EQ(VhfStart(*handle), STATUS_SUCCESS);
  return winsim::vhf::DeviceOf(*handle);
}

class StandInIrqlTest : public testing::Test {
 protected:
  void StartSample(WDF_EXECUTION_LEVEL queue_level) {
    sample = SampleDriver{};
    sample.queue_level = queue_level;
    ASSERT_EQ(winsim::kmdf::StartDriver(kService, SampleDriverEntry), STATUS_SUCCESS);
    ASSERT_EQ(winsim::kmdf::AddDevice(kService, {u"ROOT\\QuorvIrqlSample"}), STATUS_SUCCESS);
  }
  void TearDown() override {
    winsim::kmdf::StopDriver(kService);
    in_vhf_operation = nullptr;
    in_ready_notification = nullptr;
  }

  // Sends one I/O control to the sample and returns once the driver completed it.
  static BOOL Run(std::function<bool(WDFREQUEST)> in_queue) {
    sample.in_queue = std::move(in_queue);
    quorv::OwnedHandle device(CreateFileW(reinterpret_cast<LPCWSTR>(u"\\\\.\\QuorvIrqlSample"),
                                          GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD bytes = 0;
    return DeviceIoControl(device.get(), kIoctlRun, nullptr, 0, nullptr, 0, &bytes, nullptr);
  }
};

// Where the sample's code runs: the level it sees in each place Windows documents.
TEST_F(StandInIrqlTest, QueueCallbacksRunRaisedUnlessTheQueueAsksForPassiveLevel) {
  for (const auto& [level, seen_in_queue] : {std::pair{WdfExecutionLevelInheritFromParent, DISPATCH_LEVEL},
                                             std::pair{WdfExecutionLevelDispatch, DISPATCH_LEVEL},
                                             std::pair{WdfExecutionLevelPassive, PASSIVE_LEVEL}}) {
    StartSample(level);
    KIRQL seen = 0xFF;
    EXPECT_TRUE(Run([&](WDFREQUEST) {
      seen = KeGetCurrentIrql();
      return true;
    }));
    EXPECT_EQ(seen, seen_in_queue) << "execution level " << level;
    winsim::kmdf::StopDriver(kService);
  }
}

TEST_F(StandInIrqlTest, ASpinLockRaisesItsHolderAndItsReleaseRestoresTheLevel) {
  StartSample(WdfExecutionLevelPassive);
  std::vector<KIRQL> seen;
  EXPECT_TRUE(Run([&](WDFREQUEST) {
    seen.push_back(KeGetCurrentIrql());
    WdfSpinLockAcquire(sample.spin_lock);
    seen.push_back(KeGetCurrentIrql());
    // Trying a wait lock never waits, so it is allowed up to DISPATCH_LEVEL.
    LONGLONG no_wait = 0;
    if (NT_SUCCESS(WdfWaitLockAcquire(sample.wait_lock, &no_wait))) WdfWaitLockRelease(sample.wait_lock);
    WdfSpinLockRelease(sample.spin_lock);
    seen.push_back(KeGetCurrentIrql());
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<KIRQL>{PASSIVE_LEVEL, DISPATCH_LEVEL, PASSIVE_LEVEL}));
}

TEST_F(StandInIrqlTest, VhfCallbacksAndCancelRoutinesRunRaised) {
  StartSample(WdfExecutionLevelPassive);
  std::atomic<KIRQL> in_operation{0xFF};
  std::atomic<KIRQL> in_ready{0xFF};
  in_vhf_operation = [&](VHFOPERATIONHANDLE operation) {
    in_operation = KeGetCurrentIrql();
    VhfAsyncOperationComplete(operation, STATUS_SUCCESS);
  };
  in_ready_notification = [&] { in_ready = KeGetCurrentIrql(); };
  VHFHANDLE vhf = nullptr;
  const auto device = StartSampleSource(&vhf);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Send(OperationType::GetFeature, 0, std::vector<UCHAR>(2))->Wait(kLongWait),
            STATUS_SUCCESS);
  EXPECT_EQ(in_operation.load(), DISPATCH_LEVEL);
  EXPECT_EQ(in_ready.load(), DISPATCH_LEVEL);
  VhfDelete(vhf, TRUE);

  static std::atomic<KIRQL> in_cancel{0xFF};
  quorv::OwnedHandle handle(CreateFileW(reinterpret_cast<LPCWSTR>(u"\\\\.\\QuorvIrqlSample"),
                                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  std::atomic<bool> held{false};
  sample.in_queue = [&](WDFREQUEST request) {
    WdfRequestMarkCancelable(request, [](WDFREQUEST cancelled) {
      in_cancel = KeGetCurrentIrql();
      WdfRequestComplete(cancelled, STATUS_CANCELLED);
    });
    held = true;
    return false;
  };
  std::thread sender([&] {
    DWORD bytes = 0;
    DeviceIoControl(handle.get(), kIoctlRun, nullptr, 0, nullptr, 0, &bytes, nullptr);
  });
  while (!held) std::this_thread::yield();
  EXPECT_TRUE(CancelIoEx(handle.get(), nullptr));
  sender.join();
  EXPECT_EQ(in_cancel.load(), DISPATCH_LEVEL);
}

// A sample driver that calls something from the wrong level; the process ends naming the call, the
// level and what raised it.
struct MisuseCase {
  std::string name;
  WDF_EXECUTION_LEVEL queue_level;
  // Runs in the sample's queue callback, or (queue_level Invalid) drives the sample VHF source.
  std::function<void()> misuse;
  std::string message;
};

// What the virtual HID role did before its lock became a spin lock: it queued each operation VHF handed
// it under a wait lock, in the callback VHF runs at up to DISPATCH_LEVEL.
void QueueUnderWaitLock(VHFOPERATIONHANDLE) {
  WdfWaitLockAcquire(sample.wait_lock, nullptr);
  WdfWaitLockRelease(sample.wait_lock);
}

void SendFeatureRequest() {
  VHFHANDLE vhf = nullptr;
  const auto device = StartSampleSource(&vhf);
  device->Send(OperationType::GetFeature, 0, std::vector<UCHAR>(2));
}

const MisuseCase kMisuses[] = {
    {"WaitLockUnderSpinLock", WdfExecutionLevelPassive,
     [] {
       WdfSpinLockAcquire(sample.spin_lock);
       WdfWaitLockAcquire(sample.wait_lock, nullptr);
     },
     "framework violation: WdfWaitLockAcquire at IRQL DISPATCH_LEVEL \\(raised by WdfSpinLockAcquire\\); it "
     "runs at PASSIVE_LEVEL only"},
    {"TimedWaitLockInDispatchLevelQueue", WdfExecutionLevelInheritFromParent,
     [] {
       LONGLONG one_millisecond = -10000;
       WdfWaitLockAcquire(sample.wait_lock, &one_millisecond);
     },
     "framework violation: WdfWaitLockAcquire at IRQL DISPATCH_LEVEL \\(raised by an I/O queue callback\\)"},
    {"PagedMemoryUnderSpinLock", WdfExecutionLevelPassive,
     [] {
       WdfSpinLockAcquire(sample.spin_lock);
       WDFMEMORY memory = nullptr;
       WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, PagedPool, 0, 16, &memory, nullptr);
     },
     "framework violation: WdfMemoryCreate from paged pool at IRQL DISPATCH_LEVEL \\(raised by "
     "WdfSpinLockAcquire\\); it runs at APC_LEVEL or below"},
    {"PurgeSynchronouslyInDispatchLevelQueue", WdfExecutionLevelDispatch,
     [] { WdfIoQueuePurgeSynchronously(WdfDeviceGetDefaultQueue(winsim::kmdf::Devices(kService).at(0))); },
     "framework violation: WdfIoQueuePurgeSynchronously at IRQL DISPATCH_LEVEL"},
    {"VhfCreateInDispatchLevelQueue", WdfExecutionLevelInheritFromParent,
     [] {
       VHFHANDLE vhf = nullptr;
       CreateSampleSource(&vhf);
     },
     "framework violation: VhfCreate at IRQL DISPATCH_LEVEL \\(raised by an I/O queue callback\\); it runs "
     "at PASSIVE_LEVEL only"},
    {"VhfStartUnderSpinLock", WdfExecutionLevelPassive,
     [] {
       VHFHANDLE vhf = nullptr;
       CreateSampleSource(&vhf);
       WdfSpinLockAcquire(sample.spin_lock);
       VhfStart(vhf);
     },
     "framework violation: VhfStart at IRQL DISPATCH_LEVEL \\(raised by WdfSpinLockAcquire\\)"},
    {"HidRoleQueuingUnderWaitLockInVhfCallback", WdfExecutionLevelInvalid,
     [] {
       in_vhf_operation = QueueUnderWaitLock;
       SendFeatureRequest();
     },
     "framework violation: WdfWaitLockAcquire at IRQL DISPATCH_LEVEL \\(raised by "
     "EvtVhfAsyncOperationGetFeature\\); it runs at PASSIVE_LEVEL only"},
    {"VhfDeleteWaitingInVhfCallback", WdfExecutionLevelInvalid,
     [] {
       static VHFHANDLE vhf = nullptr;
       in_vhf_operation = [](VHFOPERATIONHANDLE) { VhfDelete(vhf, TRUE); };
       StartSampleSource(&vhf)->Send(OperationType::GetFeature, 0, std::vector<UCHAR>(2));
     },
     "framework violation: VhfDelete with Wait at IRQL DISPATCH_LEVEL \\(raised by "
     "EvtVhfAsyncOperationGetFeature\\)"},
    {"VhfCreateInReadyNotification", WdfExecutionLevelInvalid,
     [] {
       in_ready_notification = [] {
         VHFHANDLE another = nullptr;
         CreateSampleSource(&another);
       };
       VHFHANDLE vhf = nullptr;
       StartSampleSource(&vhf);
     },
     "framework violation: VhfCreate at IRQL DISPATCH_LEVEL \\(raised by EvtVhfReadyForNextReadReport\\)"},
};

class StandInIrqlMisuseTest : public StandInIrqlTest, public testing::WithParamInterface<MisuseCase> {};

TEST_P(StandInIrqlMisuseTest, EndsTheProcessNamingCallAndLevel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const MisuseCase& misuse = GetParam();
  StartSample(misuse.queue_level == WdfExecutionLevelInvalid ? WdfExecutionLevelPassive : misuse.queue_level);
  if (misuse.queue_level == WdfExecutionLevelInvalid) {
    EXPECT_DEATH(misuse.misuse(), misuse.message);
  } else {
    EXPECT_DEATH(Run([&](WDFREQUEST) {
                   misuse.misuse();
                   return true;
                 }),
                 misuse.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, StandInIrqlMisuseTest, testing::ValuesIn(kMisuses),
                         [](const testing::TestParamInfo<MisuseCase>& test_info) {
                           return test_info.param.name;
                         });

// The same calls at the level they are made for pass: the table's rows fail for the level alone.
TEST_F(StandInIrqlTest, EveryMisusedCallPassesAtPassiveLevel) {
  StartSample(WdfExecutionLevelPassive);
  EXPECT_TRUE(Run([](WDFREQUEST) {
    LONGLONG one_millisecond = -10000;
    EXPECT_EQ(WdfWaitLockAcquire(sample.wait_lock, &one_millisecond), STATUS_SUCCESS);
    WdfWaitLockRelease(sample.wait_lock);
    WDFMEMORY memory = nullptr;
    EXPECT_EQ(WdfMemoryCreate(WDF_NO_OBJECT_ATTRIBUTES, PagedPool, 0, 16, &memory, nullptr), STATUS_SUCCESS);
    WdfObjectDelete(memory);
    VHFHANDLE vhf = nullptr;
    EXPECT_EQ(CreateSampleSource(&vhf), STATUS_SUCCESS);
    EXPECT_EQ(VhfStart(vhf), STATUS_SUCCESS);
    VhfDelete(vhf, TRUE);
    return true;
  }));
}

}  // namespace
