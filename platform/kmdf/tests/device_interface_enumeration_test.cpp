// Finding a device the way user-mode programs do: the setupapi calls that list the present interfaces of
// a class, with their two-call size protocol, then CreateFileW on the path.

#include <platform/owned_handle.h>
#include <platform/setupapi.h>

#include <vector>

#include "sample_bus_fixture.h"

namespace {

using DeviceInterfaceEnumerationTest = kmdf_test::SampleBusTest;

// Every interface path of the class, found the documented way.
std::vector<std::u16string> enumerate(const GUID& interface_class, PCWSTR enumerator = nullptr) {
  std::vector<std::u16string> paths;
  // Asks only for interfaces of devices that are present now. A non-null enumerator keeps only the
  // devices that enumerator created, as the calls at 48 to 50 show.
  HDEVINFO set =
      SetupDiGetClassDevsW(&interface_class, enumerator, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  // Counts up from index 0 until the call fails. When the list is complete, that failure must be
  // ERROR_NO_MORE_ITEMS, which is checked after the loop.
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interface_class, index, &data); ++index) {
    EXPECT_EQ(data.Flags & SPINT_ACTIVE, SPINT_ACTIVE);
    DWORD required = 0;
    // This is the first of the two calls. With no buffer it must fail with
    // ERROR_INSUFFICIENT_BUFFER, and it still writes into required the byte count the detail
    // needs.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The buffer is a byte vector, not the structure type, because the path sits inline after the
    // fixed header and makes the size vary.
    std::vector<std::byte> buffer(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    // cbSize is the fixed structure size, not the buffer size. StructureSizesAndBuffersAreChecked
    // shows that putting the buffer size here is refused.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr));
    paths.emplace_back(detail->DevicePath);
    // The size is the 4-byte cbSize header plus the path and its terminator in WCHARs. For
    // example, a 40-character path needs 4 + 41 * 2 = 86 bytes.
    EXPECT_EQ(required, 4 + (paths.back().size() + 1) * sizeof(WCHAR));
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  return paths;
}

TEST_F(DeviceInterfaceEnumerationTest, ThePresentInterfacesOfAClassAreListedWithTheirPaths) {
  // Before any child is plugged in, the class has no present interface.
  EXPECT_TRUE(enumerate(GUID_DEVINTERFACE_SAMPLE_CHILD).empty());
  for (ULONG serial : {1u, 2u}) ASSERT_EQ(plug(serial), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  const auto paths = enumerate(GUID_DEVINTERFACE_SAMPLE_CHILD);
  // The setupapi view must match the simulator's own list, order included.
  EXPECT_EQ(paths, winsim::kmdf::DeviceInterfacePaths(GUID_DEVINTERFACE_SAMPLE_CHILD));
  ASSERT_EQ(paths.size(), 2u);
  // The bus enumerates the children, so filtering by its enumerator keeps both paths. ROOT keeps
  // none of them and holds only the single bus interface.
  EXPECT_EQ(enumerate(GUID_DEVINTERFACE_SAMPLE_CHILD, TEXT("samplebus")), paths);
  EXPECT_TRUE(enumerate(GUID_DEVINTERFACE_SAMPLE_CHILD, TEXT("ROOT")).empty());
  EXPECT_EQ(enumerate(GUID_DEVINTERFACE_SAMPLE_BUS, TEXT("ROOT")).size(), 1u);
  // Opens the second child exclusively (share mode 0) and holds it across the unplug below.
  quorv::OwnedHandle child(CreateFileW(paths[1].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(child.valid());
  ASSERT_EQ(unplug(1), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  // Unplugging serial 1 leaves exactly paths[1], so paths[0] was serial 1's interface.
  EXPECT_EQ(enumerate(GUID_DEVINTERFACE_SAMPLE_CHILD), std::vector<std::u16string>{paths[1]});
}

TEST_F(DeviceInterfaceEnumerationTest, StructureSizesAndBuffersAreChecked) {
  ASSERT_EQ(plug(1), STATUS_SUCCESS);
  winsim::kmdf::WaitForPlugAndPlay();
  const GUID& type = GUID_DEVINTERFACE_SAMPLE_CHILD;
  HDEVINFO set = SetupDiGetClassDevsW(&type, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVICE_INTERFACE_DATA data{};
  // This is four bytes short of the structure size, so enumeration refuses the caller's structure.
  data.cbSize = sizeof(data) - 4;
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &type, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
  data.cbSize = sizeof(data);
  // The set was built for the child class, so asking it for bus interfaces finds nothing at index
  // 0.
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_SAMPLE_BUS, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS) << "another class";
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &type, 0, &data));

  DWORD required = 0;
  // Fills required for the table below. Every case reuses this one buffer.
  ASSERT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
  std::vector<std::byte> buffer(required);
  auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
  struct Case {
    const char* name;
    DWORD cb_size, buffer_size;
    bool with_buffer;
    DWORD error;
  };
  // cbSize must be the fixed header size (8 in these cases), and the buffer must be at least
  // required. A buffer size with no buffer is refused as a bad user buffer, and so is cbSize set
  // to the whole buffer or to 6.
  const Case cases[] = {
      {"size without a buffer", 8, required, false, ERROR_INVALID_USER_BUFFER},
      {"the structure's size counting the path", required, required, true, ERROR_INVALID_USER_BUFFER},
      {"a 32-bit program's size", 6, required, true, ERROR_INVALID_USER_BUFFER},
      {"one byte short", 8, required - 1, true, ERROR_INSUFFICIENT_BUFFER},
      {"exact", 8, required, true, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail->cbSize = c.cb_size;
    DWORD reported = 0;
    const BOOL ok = SetupDiGetDeviceInterfaceDetailW(set, &data, c.with_buffer ? detail : nullptr,
                                                     c.buffer_size, &reported, nullptr);
    // A success maps to ERROR_SUCCESS, so one column covers both outcomes.
    EXPECT_EQ(ok ? ERROR_SUCCESS : GetLastError(), c.error);
  }
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  // The last argument also returns the owning device's data, which needs its own cbSize set.
  EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &device));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  // A second destroy of the same set fails, because the handle is gone after the first.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Interface enumeration with no class GUID is refused.
  EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
