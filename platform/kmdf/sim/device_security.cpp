#include "device_security.h"

#include <algorithm>
#include <array>

#include "platform/sim/win32_control.h"

namespace winsim::kmdf::detail {
namespace {

constexpr std::array<std::u16string_view, 8> kKnownAccounts = {u"SY", u"BA", u"WD", u"AU",
                                                               u"IU", u"BU", u"LS", u"NS"};
constexpr std::array<std::u16string_view, 4> kServiceAccounts = {u"SY", u"BA", u"WD", u"AU"};
constexpr std::array<std::u16string_view, 4> kUserAccounts = {u"WD", u"AU", u"IU", u"BU"};

// The session of the services' own tokens.
constexpr DWORD kServiceSession = 0;

// One ACE: "(type;flags;rights;object;inherited object;account)".
std::optional<AccessEntry> parse_entry(std::u16string_view text) {
  std::array<std::u16string_view, 6> fields;
  size_t field = 0;
  for (size_t start = 0;; ++field) {
    if (field == fields.size()) return std::nullopt;
    const size_t end = text.find(u';', start);
    fields[field] = text.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  if (field != fields.size() - 1) return std::nullopt;
  AccessEntry entry;
  if (fields[0] == u"A") {
    entry.allow = true;
  } else if (fields[0] == u"D") {
    entry.allow = false;
  } else {
    return std::nullopt;
  }
  if (fields[2].empty()) return std::nullopt;
  if (std::find(kKnownAccounts.begin(), kKnownAccounts.end(), fields[5]) == kKnownAccounts.end()) {
    return std::nullopt;
  }
  entry.account = std::u16string(fields[5]);
  return entry;
}

}  // namespace

std::optional<std::vector<AccessEntry>> parse_sddl_dacl(std::u16string_view sddl) {
  if (!sddl.starts_with(u"D:")) return std::nullopt;
  sddl.remove_prefix(2);
  // Flags of the DACL: P (protected) and the auto-inheritance ones; none changes the check.
  while (!sddl.empty() && sddl.front() != u'(') {
    if (sddl.front() != u'P' && sddl.front() != u'A' && sddl.front() != u'I' && sddl.front() != u'R') {
      return std::nullopt;
    }
    sddl.remove_prefix(1);
  }
  std::vector<AccessEntry> dacl;
  while (!sddl.empty()) {
    const size_t close = sddl.find(u')');
    if (sddl.front() != u'(' || close == std::u16string_view::npos) return std::nullopt;
    auto entry = parse_entry(sddl.substr(1, close - 1));
    if (!entry) return std::nullopt;
    dacl.push_back(std::move(*entry));
    sddl.remove_prefix(close + 1);
  }
  return dacl;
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
