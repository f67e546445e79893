// The hardware IDs a function driver reads in EvtDriverDeviceAdd, as the multi-string Plug and Play gave.

#include <platform/kmdf.h>
#include <platform/sim/kmdf_control.h>

#include <gtest/gtest.h>

namespace {

// One query and its expected outcome. Lengths are in bytes, and value counts every terminator.
struct PropertyCase {
  const char* name;
  std::vector<std::u16string> hardware_ids;
  DEVICE_REGISTRY_PROPERTY property;
  ULONG buffer_size;
  NTSTATUS status;
  ULONG result_length;
  std::u16string value;  // the multi-string with its terminators, when the call succeeds
};

// What the device-add callback of the driver under test saw.
struct Seen {
  // Starts as STATUS_PENDING, which no case expects, so the value stays only if the callback never
  // ran.
  NTSTATUS status = STATUS_PENDING;
  ULONG result_length = 0;
  // 32 WCHARs are 64 bytes, the largest buffer_size any case passes.
  WCHAR buffer[32] = {};
};
// The callback has no parameter for the case, so the test publishes the case here before adding
// the device.
const PropertyCase* current_case = nullptr;
Seen seen;

// Queries the property into seen. A buffer_size of 0 passes a null buffer, which asks only for the
// length.
NTSTATUS QueryingDeviceAdd(WDFDRIVER, PWDFDEVICE_INIT DeviceInit) {
  seen.status =
      WdfFdoInitQueryProperty(DeviceInit, current_case->property, current_case->buffer_size,
                              current_case->buffer_size != 0 ? seen.buffer : nullptr, &seen.result_length);
  // Nothing to create: the add fails, which is all this driver does.
  return STATUS_NOT_SUPPORTED;
}

NTSTATUS QueryingDriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, QueryingDeviceAdd);
  return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

class FdoPropertyTest : public testing::TestWithParam<PropertyCase> {
 protected:
  void SetUp() override {
    // Each case starts the querying driver fresh, so each gets its own device add.
    ASSERT_EQ(winsim::kmdf::StartDriver(u"QuorvQuery", QueryingDriverEntry), STATUS_SUCCESS);
  }
  void TearDown() override { winsim::kmdf::StopDriver(u"QuorvQuery"); }
};

TEST_P(FdoPropertyTest, HardwareIdsComeAsAMultiString) {
  // Both globals must be set before AddDevice, because the callback runs inside that call.
  current_case = &GetParam();
  seen = Seen{};
  // AddDevice returns the callback's own failure status.
  EXPECT_EQ(winsim::kmdf::AddDevice(u"QuorvQuery", GetParam().hardware_ids), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(seen.status, GetParam().status);
  EXPECT_EQ(seen.result_length, GetParam().result_length);
  if (NT_SUCCESS(GetParam().status)) {
    // result_length is in bytes, so halving it gives the WCHAR count, terminators included.
    EXPECT_EQ(std::u16string(seen.buffer, seen.result_length / sizeof(WCHAR)), GetParam().value);
  }
}

// One ID of 6 characters gives 6 + 1 + 1 = 8 WCHARs, or 16 bytes. Adding a second ID B gives 6 + 1
// + 1 + 1 + 1 = 10 WCHARs, or 20 bytes. A 15-byte or absent buffer fails but still reports the
// full length. Compatible IDs are never given here, so that query finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FdoPropertyTest,
    testing::Values(
        PropertyCase{
            "one", {u"ROOT\\A"}, DevicePropertyHardwareID, 64, STATUS_SUCCESS, 16, {u"ROOT\\A\0\0", 8}},
        PropertyCase{"two",
                     {u"ROOT\\A", u"B"},
                     DevicePropertyHardwareID,
                     64,
                     STATUS_SUCCESS,
                     20,
                     {u"ROOT\\A\0B\0\0", 10}},
        PropertyCase{
            "exact", {u"ROOT\\A"}, DevicePropertyHardwareID, 16, STATUS_SUCCESS, 16, {u"ROOT\\A\0\0", 8}},
        PropertyCase{
            "one byte short", {u"ROOT\\A"}, DevicePropertyHardwareID, 15, STATUS_BUFFER_TOO_SMALL, 16, {}},
        PropertyCase{
            "no buffer", {u"ROOT\\A", u"B"}, DevicePropertyHardwareID, 0, STATUS_BUFFER_TOO_SMALL, 20, {}},
        PropertyCase{"another property",
                     {u"ROOT\\A"},
                     DevicePropertyCompatibleIDs,
                     64,
                     STATUS_OBJECT_NAME_NOT_FOUND,
                     0,
                     {}}),
    [](const auto& test) {
      std::string name = test.param.name;
      // Parameterised test names may not contain spaces, so each space becomes an underscore.
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
