#include "device_security.h"

#include <algorithm>
#include <array>

#include "platform/sim/win32_control.h"

namespace winsim::kmdf::detail {
namespace {

constexpr std::array<std::u16string_view, 4> kServiceAccounts = {u"SY", u"BA", u"WD", u"AU"};
constexpr std::array<std::u16string_view, 4> kUserAccounts = {u"WD", u"AU", u"IU", u"BU"};

// The session of the services' own tokens.
constexpr DWORD kServiceSession = 0;

}  // namespace

std::optional<std::vector<AccessEntry>> parse_sddl_dacl(std::u16string_view sddl) {
  // A device's descriptor is its DACL alone (the WDK's SDDL_DEVOBJ strings).
  if (!sddl.starts_with(u"D:")) return std::nullopt;
  auto parsed = winsim::ParseSddl(sddl);
  if (!parsed || !parsed->dacl) return std::nullopt;
  return std::move(*parsed->dacl);
}

bool caller_admitted(const std::vector<AccessEntry>& dacl) {
  const auto session = winsim::ThreadImpersonationSession();
  const bool as_service = !session || *session == kServiceSession;
  const auto accounts = as_service ? kServiceAccounts : kUserAccounts;
  bool allowed = false;
  for (const AccessEntry& entry : dacl) {
    if (std::find(accounts.begin(), accounts.end(), entry.account) == accounts.end()) continue;
    if (!entry.allow) return false;
    allowed = true;
  }
  return allowed;
}

}  // namespace winsim::kmdf::detail
