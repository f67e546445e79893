// Security descriptors from SDDL text and the objects created with them: what the reference host does for
// the camera's objects, on the stand-in and on Windows alike.

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

// A descriptor made from SDDL, freed with LocalFree as the call's contract says.
class SddlDescriptor {
 public:
  explicit SddlDescriptor(const WCHAR* text) {
    ok_ = ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor_, &size_) !=
          0;
    error_ = ok_ ? ERROR_SUCCESS : GetLastError();
  }
  SddlDescriptor(const SddlDescriptor&) = delete;
  SddlDescriptor& operator=(const SddlDescriptor&) = delete;
  ~SddlDescriptor() {
    if (descriptor_ != nullptr) {
      EXPECT_EQ(LocalFree(descriptor_), nullptr);
    }
  }

  bool ok() const { return ok_; }
  DWORD error() const { return error_; }
  ULONG size() const { return size_; }
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }
  SECURITY_ATTRIBUTES attributes() const { return {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE}; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  ULONG size_ = 0;
  bool ok_ = false;
  DWORD error_ = ERROR_SUCCESS;
};

TEST(SecurityDescriptors, SddlWithOwnerGroupAndDaclEntriesBecomesADescriptor) {
  const WCHAR* const texts[] = {
      TEXT("D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00000006;;;LS)"),
      TEXT("O:SYG:SYD:(A;;GR;;;WD)"),
      TEXT("D:(A;OICI;FA;;;S-1-5-32-544)(D;;GW;;;NS)"),
      TEXT("D:AI(A;;GRGW;;;AU)"),
      TEXT("D:"),
      TEXT("O:BA"),
  };
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    const SddlDescriptor descriptor(texts[i]);
    EXPECT_TRUE(descriptor.ok()) << descriptor.error();
    EXPECT_NE(descriptor.get(), nullptr);
    // A self-relative descriptor starts with a 20-byte header.
    EXPECT_GE(descriptor.size(), 20u);
  }
}

struct RefusedCase {
  const char* name;
  const WCHAR* text;
  DWORD revision;
  DWORD error;
};

const RefusedCase kRefused[] = {
    {"another revision", TEXT("D:(A;;GA;;;SY)"), 2, ERROR_UNKNOWN_REVISION},
    {"an unknown entry type", TEXT("D:(Q;;GA;;;SY)"), SDDL_REVISION_1, ERROR_INVALID_PARAMETER},
    {"an entry without its account", TEXT("D:(A;;GA;;)"), SDDL_REVISION_1, ERROR_INVALID_PARAMETER},
    {"an unclosed entry", TEXT("D:(A;;GA;;;SY"), SDDL_REVISION_1, ERROR_INVALID_PARAMETER},
    {"unknown rights", TEXT("D:(A;;QQ;;;SY)"), SDDL_REVISION_1, ERROR_INVALID_PARAMETER},
    {"no component", TEXT("(A;;GA;;;SY)"), SDDL_REVISION_1, ERROR_INVALID_PARAMETER},
};

// The failure's code, 0 when the call succeeded.
DWORD RefusalOf(const RefusedCase& c) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ULONG size = 0;
  SetLastError(ERROR_SUCCESS);
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(c.text, c.revision, &descriptor, &size)) {
    LocalFree(descriptor);
    return 0;
  }
  return GetLastError();
}

TEST(SecurityDescriptors, TextThatIsNoSddlIsRefused) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    const DWORD error = RefusalOf(c);
    EXPECT_NE(error, 0u);
    // The one code Wine and Windows agree on.
    if (c.error == ERROR_UNKNOWN_REVISION) {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(SecurityDescriptors, TextThatIsNoSddlIsAnInvalidParameter) {
  QUORV_STAND_IN_ONLY(
      "Wine answers ERROR_INVALID_ACL and other codes where Windows documents ERROR_INVALID_PARAMETER");
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RefusalOf(c), c.error);
  }
}

TEST(SecurityDescriptors, ObjectsAreCreatedWithADescriptorFromSddl) {
  const SddlDescriptor descriptor(TEXT("D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00000002;;;LS)"));
  ASSERT_TRUE(descriptor.ok()) << descriptor.error();
  SECURITY_ATTRIBUTES attributes = descriptor.attributes();

  const OwnedHandle event(
      CreateEventW(&attributes, FALSE, FALSE, unique_object_name("Local\\", "secured-event").c_str()));
  EXPECT_TRUE(event) << GetLastError();
  const OwnedHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096,
                                               unique_object_name("Local\\", "secured-mapping").c_str()));
  EXPECT_TRUE(mapping) << GetLastError();
  const WideString pipe_name = TEXT("\\\\.\\pipe\\") + unique_object_name("", "secured-pipe");
  const OwnedHandle pipe(CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                          1, 4096, 0, 0, &attributes));
  EXPECT_TRUE(pipe) << GetLastError();
}

}  // namespace
}  // namespace winsim::testing
