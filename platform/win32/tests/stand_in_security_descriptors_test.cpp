// What the stand-in reads of security descriptors: the SDDL reader every area shares, the DACL a named
// object keeps from its creator, and descriptors that are none.

#include <platform/sim/security_control.h>
#include <platform/win32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32_test_support.h"

namespace winsim::testing {
namespace {

constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kGenericRead = 0x80000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;

TEST(StandInSddl, ReadsOwnerGroupFlagsAndEntriesWithAccountsByAlias) {
  const struct {
    const char* name;
    const char16_t* text;
    std::optional<std::u16string> owner;
    std::optional<std::u16string> group;
    bool dacl_protected;
    std::optional<std::vector<AccessEntry>> dacl;
  } cases[] = {
      {"the camera host's",
       u"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00000006;;;LS)",
       {},
       {},
       true,
       std::vector<AccessEntry>{{true, u"SY", kGenericAll}, {true, u"BA", kGenericAll}, {true, u"LS", 6}}},
      {"SIDs in numbers become aliases",
       u"D:(A;;GR;;;S-1-5-19)(D;;GW;;;S-1-5-32-544)(A;;1;;;S-1-1-0)",
       {},
       {},
       false,
       std::vector<AccessEntry>{
           {true, u"LS", kGenericRead}, {false, u"BA", kGenericWrite}, {true, u"WD", 1}}},
      {"rights combine and file rights are their masks",
       u"D:AI(A;OICI;GRGW;;;AU)(A;;FR;;;IU)",
       {},
       {},
       false,
       std::vector<AccessEntry>{{true, u"AU", kGenericRead | kGenericWrite}, {true, u"IU", 0x00120089}}},
      {"owner and group without a DACL", u"O:SYG:BA", u"SY", u"BA", false, std::nullopt},
      {"an unknown SID stays a SID",
       u"O:S-1-5-21-7-8-9D:",
       u"S-1-5-21-7-8-9",
       {},
       false,
       std::vector<AccessEntry>{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseSddl(c.text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->owner, c.owner);
    EXPECT_EQ(parsed->group, c.group);
    EXPECT_EQ(parsed->dacl_protected, c.dacl_protected);
    EXPECT_EQ(parsed->dacl, c.dacl);
  }
}

TEST(StandInSddl, RefusesWhatItDoesNotModelAndNamesNoAccountItDoesNotKnow) {
  const struct {
    const char* name;
    const char16_t* text;
    DWORD error;
  } cases[] = {
      {"an alias nobody has", u"D:(A;;GA;;;ZZ)", ERROR_NONE_MAPPED},
      {"an audit list", u"S:(AU;SA;GA;;;WD)", ERROR_INVALID_PARAMETER},
      {"an object entry's guid", u"D:(A;;GA;bf967aba-0de6-11d0-a285-00aa003049e2;;SY)",
       ERROR_INVALID_PARAMETER},
      {"two DACLs", u"D:(A;;GA;;;SY)D:(A;;GA;;;BA)", ERROR_INVALID_PARAMETER},
      {"an unknown DACL flag", u"D:X(A;;GA;;;SY)", ERROR_INVALID_PARAMETER},
      {"a SID of another revision", u"D:(A;;GA;;;S-2-5-18)", ERROR_INVALID_PARAMETER},
      {"rights past 32 bits", u"D:(A;;0x100000000;;;SY)", ERROR_INVALID_PARAMETER},
      {"an unknown entry flag", u"D:(A;ZZ;GA;;;SY)", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseSddl(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// A descriptor made from SDDL and the SECURITY_ATTRIBUTES that carry it.
struct Attributes {
  explicit Attributes(const WCHAR* text) {
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1,
                                                                     &value.lpSecurityDescriptor, nullptr))
        << GetLastError();
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { LocalFree(value.lpSecurityDescriptor); }
  SECURITY_ATTRIBUTES value{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

TEST(StandInSecurityDescriptors, EveryNamedObjectKeepsTheDaclItsCreatorGave) {
  Attributes first(TEXT("D:P(A;;GA;;;SY)(A;;0x2;;;LS)"));
  Attributes second(TEXT("D:(A;;GA;;;WD)"));
  const std::vector<AccessEntry> first_dacl = {{true, u"SY", kGenericAll}, {true, u"LS", 2}};

  const WideString event_name = unique_object_name("Global\\", "dacl-event");
  const WideString mapping_name = unique_object_name("Global\\", "dacl-mapping");
  const WideString pipe_name = TEXT("\\\\.\\pipe\\") + unique_object_name("", "dacl-pipe");
  const WideString plain_name = unique_object_name("Global\\", "dacl-plain");
  const OwnedHandle event(CreateEventW(&first.value, FALSE, FALSE, event_name.c_str()));
  // Opening the name again takes the object as it is: the second descriptor is not applied.
  const OwnedHandle event_again(CreateEventW(&second.value, FALSE, FALSE, event_name.c_str()));
  const OwnedHandle mapping(
      CreateFileMappingW(INVALID_HANDLE_VALUE, &first.value, PAGE_READWRITE, 0, 4096, mapping_name.c_str()));
  const OwnedHandle pipe(CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                          2, 4096, 0, 0, &first.value));
  const OwnedHandle pipe_again(CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                                PIPE_TYPE_BYTE | PIPE_WAIT, 2, 4096, 0, 0, &second.value));
  const OwnedHandle plain(CreateEventW(nullptr, FALSE, FALSE, plain_name.c_str()));
  ASSERT_TRUE(event && event_again && mapping && pipe && pipe_again && plain) << GetLastError();

  for (const WideString* name : {&event_name, &mapping_name, &pipe_name}) {
    const auto dacl = CreationDacl(*name);
    ASSERT_TRUE(dacl) << dacl.error();
    EXPECT_EQ(*dacl, first_dacl);
  }
  const auto plain_dacl = CreationDacl(plain_name);
  ASSERT_TRUE(plain_dacl);
  EXPECT_EQ(*plain_dacl, std::nullopt) << "made without a descriptor";
  const auto missing = CreationDacl(unique_object_name("Global\\", "dacl-missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ERROR_FILE_NOT_FOUND);
}

TEST(StandInSecurityDescriptors, APointerThatIsNoLiveDescriptorIsRefused) {
  PSECURITY_DESCRIPTOR freed = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(TEXT("D:(A;;GA;;;SY)"), SDDL_REVISION_1,
                                                                   &freed, nullptr));
  EXPECT_EQ(LocalFree(freed), nullptr);
  char not_a_descriptor[64] = {};
  for (PSECURITY_DESCRIPTOR descriptor : {freed, static_cast<PSECURITY_DESCRIPTOR>(not_a_descriptor)}) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(
        CreateEventW(&attributes, FALSE, FALSE, unique_object_name("Local\\", "bad-descriptor").c_str()),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
  }
}

}  // namespace
}  // namespace winsim::testing
