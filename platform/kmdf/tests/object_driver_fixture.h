#pragma once

// A driver object without devices, for tests of objects a driver makes for itself.

#include <gtest/gtest.h>
#include <platform/kmdf.h>
#include <platform/sim/kmdf_control.h>

namespace kmdf_test {

inline NTSTATUS BareDriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  WDF_DRIVER_CONFIG config;
  WDF_DRIVER_CONFIG_INIT(&config, WDF_NO_EVENT_CALLBACK);
  return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

class BareDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(winsim::kmdf::StartDriver(u"QuorvBare", BareDriverEntry), STATUS_SUCCESS);
  }
  void TearDown() override { winsim::kmdf::StopDriver(u"QuorvBare"); }
};

}  // namespace kmdf_test
