// SDDL text and the self-relative security descriptors made from it, in Windows' binary layout: a
// 20-byte header with the control flags and offsets, SIDs, and a DACL of allow and deny entries. The
// stand-in only reads descriptors back, to record what an object was created with; it checks no access.

#include "security_descriptors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "last_error.h"
#include "named_pipe_objects.h"
#include "platform/sim/call_script.h"
#include "shared_objects.h"

namespace {

using winsim::AccessEntry;

// A SID as this file handles it. The authority must fit six bytes. parse_sid and decode_sid only
// produce one to fifteen subauthorities. Equality compares the authority and every subauthority in
// order, which both alias lookups rely on.
struct Sid {
  std::uint64_t authority = 0;  // 48 bits
  std::vector<std::uint32_t> subauthorities;
  friend bool operator==(const Sid&, const Sid&) = default;
};

struct WellKnownAccount {
  std::u16string_view alias;
  std::uint64_t authority;
  std::array<std::uint32_t, 2> subauthorities;
  std::size_t count;
};

// parse_sid finds a row by exact alias text, and account_name finds it by whole-SID equality. So a
// SID built from a row turns back into that row's alias.
constexpr WellKnownAccount kAccounts[] = {
    {u"SY", 5, {18}, 1}, {u"BA", 5, {32, 544}, 2}, {u"WD", 1, {0}, 1},  {u"AU", 5, {11}, 1},
    {u"IU", 5, {4}, 1},  {u"BU", 5, {32, 545}, 2}, {u"LS", 5, {19}, 1}, {u"NS", 5, {20}, 1},
};

// Only the first `count` slots belong to the SID. For example, the "BA" row yields authority 5
// with subauthorities {32, 544}, and the unused slot of one-subauthority rows is dropped.
Sid sid_of(const WellKnownAccount& account) {
  return Sid{account.authority,
             {account.subauthorities.begin(), account.subauthorities.begin() + account.count}};
}

// The alias of a well-known SID, else its "S-1-..." form.
std::u16string account_name(const Sid& sid) {
  // Builds a SID for each row and compares it. For example, authority 5 with {18} returns u"SY",
  // while authority 5 with {21, 7} matches no row and becomes u"S-1-5-21-7".
  for (const auto& account : kAccounts) {
    if (sid_of(account) == sid) return std::u16string(account.alias);
  }
  // The text is only ASCII digits and dashes, so widening each char into a char16_t at the return
  // keeps it exact.
  std::string text = "S-1-" + std::to_string(sid.authority);
  for (std::uint32_t sub : sid.subauthorities) text += "-" + std::to_string(sub);
  return std::u16string(text.begin(), text.end());
}

struct RightsAlias {
  std::u16string_view alias;
  std::uint32_t rights;
};

// tokens ORs together the masks of every two-letter pair in a rights field, so "GRGW" gives the OR
// of those two rows. A rights field that starts with a digit is read by number instead.
constexpr RightsAlias kRights[] = {
    {u"GA", 0x10000000}, {u"GR", 0x80000000}, {u"GW", 0x40000000}, {u"GX", 0x20000000},
    {u"RC", 0x00020000}, {u"SD", 0x00010000}, {u"WD", 0x00040000}, {u"WO", 0x00080000},
    {u"FA", 0x001F01FF}, {u"FR", 0x00120089}, {u"FW", 0x00120116}, {u"FX", 0x001200A0},
    {u"KA", 0x000F003F}, {u"KR", 0x00020019}, {u"KW", 0x00020006}, {u"KX", 0x00020019},
};

struct FlagAlias {
  std::u16string_view alias;
  std::uint8_t flag;
};

// Any run of these pairs is accepted, including an empty field for no flags. The ORed byte is
// encoded into the entry, but entries_of drops it.
constexpr FlagAlias kAceFlags[] = {{u"OI", 0x01}, {u"CI", 0x02}, {u"NP", 0x04}, {u"IO", 0x08}, {u"ID", 0x10}};

// These are the only two entry types parse_ace builds. decode rejects the whole descriptor on any
// other type byte.
constexpr std::uint8_t kAllowType = 0;
constexpr std::uint8_t kDenyType = 1;

struct Ace {
  std::uint8_t type = kAllowType;
  std::uint8_t flags = 0;
  std::uint32_t mask = 0;
  Sid sid;
};

// Control bits of a self-relative descriptor.
constexpr std::uint16_t kDaclPresent = 0x0004;
// The AR, AI and P markers after "D:" set these bits. encode writes all of them into the control
// word, but ParseSddl reports only the protected bit.
constexpr std::uint16_t kDaclAutoInheritRequired = 0x0100;
constexpr std::uint16_t kDaclAutoInherited = 0x0400;
constexpr std::uint16_t kDaclProtected = 0x1000;
// Every Descriptor starts with this bit, and decode refuses a control word without it.
constexpr std::uint16_t kSelfRelative = 0x8000;

// An absent optional means that component was not in the text. An empty dacl vector, as from "D:"
// alone, is a present but empty DACL. encode still writes it, with its 8-byte header and zero
// entries.
struct Descriptor {
  std::optional<Sid> owner;
  std::optional<Sid> group;
  std::optional<std::vector<Ace>> dacl;
  std::uint16_t control = kSelfRelative;
};

using Parsed = std::expected<Descriptor, DWORD>;

// Every syntax error maps to this code. Only an unknown two-capital alias from parse_sid gives a
// different one, ERROR_NONE_MAPPED.
std::unexpected<DWORD> invalid() {
  return std::unexpected(ERROR_INVALID_PARAMETER);
}

bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool is_upper(char16_t c) {
  return c >= u'A' && c <= u'Z';
}

// A number of at most `limit`, in decimal or with 0x in hexadecimal, taking the whole text.
std::optional<std::uint64_t> number(std::u16string_view text, std::uint64_t limit) {
  // Hexadecimal needs a digit after the prefix. "0x1F" gives 31, but "0x" alone stays decimal and
  // fails on the 'x'.
  unsigned base = 10;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char16_t c : text) {
    unsigned digit = 0;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - u'0');
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = static_cast<unsigned>(c - u'a' + 10);
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = static_cast<unsigned>(c - u'A' + 10);
    } else {
      return std::nullopt;
    }
    // Checking after each digit keeps value at or below the limit before the next multiply. With
    // the largest limit used, 2^48-1, value*16+15 stays below 2^52, so the uint64 cannot wrap.
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return value;
}

// An account, as an alias or in "S-1-..." form, taking the whole text.
std::expected<Sid, DWORD> parse_sid(std::u16string_view text) {
  // After the prefix, "S-1-5-18" splits into "1", "5" and "18". An empty part, from "S-1--5" or a
  // trailing dash, fails in number.
  if (text.starts_with(u"S-")) {
    text.remove_prefix(2);
    std::vector<std::u16string_view> parts;
    for (std::size_t start = 0;;) {
      const std::size_t dash = text.find(u'-', start);
      // Once no dash remains, substr with npos takes the rest of the text, so the last part is
      // pushed before the loop ends.
      parts.push_back(text.substr(start, dash == std::u16string_view::npos ? dash : dash - start));
      if (dash == std::u16string_view::npos) break;
      start = dash + 1;
    }
    // Revision 1, an authority and one to fifteen subauthorities.
    if (parts.size() < 3 || parts.size() > 17 || parts[0] != u"1") return invalid();
    // "S-1-5" has no subauthority and is refused above. "S-1-5-18" gives authority 5 and one
    // subauthority, 18.
    Sid sid;
    const auto authority = number(parts[1], 0xFFFFFFFFFFFFull);
    if (!authority) return invalid();
    sid.authority = *authority;
    for (std::size_t i = 2; i < parts.size(); ++i) {
      const auto sub = number(parts[i], 0xFFFFFFFFull);
      if (!sub) return invalid();
      sid.subauthorities.push_back(static_cast<std::uint32_t>(*sub));
    }
    return sid;
  }
  for (const auto& account : kAccounts) {
    if (account.alias == text) return sid_of(account);
  }
  // Two capitals are an alias the stand-in does not know; anything else is no account at all.
  if (text.size() == 2 && is_upper(text[0]) && is_upper(text[1])) return std::unexpected(ERROR_NONE_MAPPED);
  // Aliases match case-sensitively and as whole text, so "sy" and "SYS" both end here.
  return invalid();
}

// Two-letter tokens from `table`, or a number for rights.
template <class Alias, std::size_t N, class Value>
std::optional<Value> tokens(std::u16string_view text, const Alias (&table)[N], Value Alias::*field) {
  // Starting from Value{} means an empty field gives zero. An odd length fails at once, because
  // every token is exactly two characters.
  Value value{};
  if (text.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto* found = std::find_if(std::begin(table), std::end(table),
                                     [&](const Alias& a) { return a.alias == text.substr(i, 2); });
    if (found == std::end(table)) return std::nullopt;
    // The cast keeps the OR at Value's width, since uint8_t operands promote to int.
    value = static_cast<Value>(value | found->*field);
  }
  return value;
}

// One entry: "(type;flags;rights;object;inherited object;account)".
std::expected<Ace, DWORD> parse_ace(std::u16string_view text) {
  std::array<std::u16string_view, 6> fields;
  std::size_t count = 0;
  // count is the index of the field being filled. A seventh semicolon-separated part fails before
  // it is stored, and fewer than six fails the check after the loop.
  for (std::size_t start = 0;; ++count) {
    if (count == fields.size()) return invalid();
    const std::size_t end = text.find(u';', start);
    fields[count] = text.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  // For "A;;GA;;;SY", the loop breaks with count at 5, the index of the account field.
  if (count != fields.size() - 1) return invalid();
  Ace ace;
  if (fields[0] == u"A") {
    ace.type = kAllowType;
  } else if (fields[0] == u"D") {
    ace.type = kDenyType;
  } else {
    return invalid();
  }
  const auto flags = tokens(fields[1], kAceFlags, &FlagAlias::flag);
  if (!flags) return invalid();
  ace.flags = *flags;
  // A leading digit means a numeric mask, such as "0x1F01FF". Anything else must be two-letter
  // aliases, and an empty rights field is refused.
  if (fields[2].empty()) return invalid();
  if (is_digit(fields[2][0])) {
    const auto rights = number(fields[2], 0xFFFFFFFFull);
    if (!rights) return invalid();
    ace.mask = static_cast<std::uint32_t>(*rights);
  } else {
    const auto rights = tokens(fields[2], kRights, &RightsAlias::rights);
    if (!rights) return invalid();
    ace.mask = *rights;
  }
  // Only plain allow and deny entries are built, so both object fields must be empty.
  if (!fields[3].empty() || !fields[4].empty()) return invalid();
  auto sid = parse_sid(fields[5]);
  // The account error passes through unchanged. An unknown alias inside an entry therefore gives
  // ERROR_NONE_MAPPED, not invalid parameter.
  if (!sid) return std::unexpected(sid.error());
  ace.sid = std::move(*sid);
  return ace;
}

// "S-1-..." never matches, because its second character is a dash. So a SID written inside "O:" or
// "G:" does not end that component early.
bool starts_component(std::u16string_view text) {
  return text.size() >= 2 && text[1] == u':' &&
         (text[0] == u'O' || text[0] == u'G' || text[0] == u'D' || text[0] == u'S');
}

// Components may come in any order, each at most once. For example, "O:BAD:P(A;;GA;;;SY)" gives
// owner BA, a protected DACL with one allow entry, and no group. Empty text gives a descriptor
// with no parts.
Parsed parse(std::u16string_view text) {
  Descriptor descriptor;
  while (!text.empty()) {
    if (!starts_component(text)) return invalid();
    const char16_t tag = text[0];
    text.remove_prefix(2);
    if (tag == u'O' || tag == u'G') {
      std::optional<Sid>& slot = tag == u'O' ? descriptor.owner : descriptor.group;
      if (slot) return invalid();
      // The owner or group text runs up to the next tag-and-colon or the end of the text. An empty
      // one, as in "O:G:BA", fails in parse_sid.
      std::size_t end = 0;
      while (end < text.size() && !starts_component(text.substr(end))) ++end;
      auto sid = parse_sid(text.substr(0, end));
      if (!sid) return std::unexpected(sid.error());
      slot = std::move(*sid);
      text.remove_prefix(end);
      continue;
    }
    // The stand-in keeps no audit entries.
    if (tag == u'S' || descriptor.dacl) return invalid();
    // The present bit is set before any markers or entries are read, so "D:" with nothing after it
    // still encodes a present, empty DACL.
    descriptor.control |= kDaclPresent;
    // Markers such as "PAI" are consumed one or two characters at a time until the first entry or
    // the next component. Any other text fails.
    while (!text.empty() && text[0] != u'(' && !starts_component(text)) {
      if (text.starts_with(u"P")) {
        descriptor.control |= kDaclProtected;
        text.remove_prefix(1);
      } else if (text.starts_with(u"AI")) {
        descriptor.control |= kDaclAutoInherited;
        text.remove_prefix(2);
      } else if (text.starts_with(u"AR")) {
        descriptor.control |= kDaclAutoInheritRequired;
        text.remove_prefix(2);
      } else {
        return invalid();
      }
    }
    std::vector<Ace> entries;
    while (!text.empty() && text[0] == u'(') {
      // An entry ends at its first ')'. Leftover text that is neither '(' nor a component tag
      // fails at the top of the outer loop.
      const std::size_t close = text.find(u')');
      if (close == std::u16string_view::npos) return invalid();
      auto ace = parse_ace(text.substr(1, close - 1));
      if (!ace) return std::unexpected(ace.error());
      entries.push_back(std::move(*ace));
      text.remove_prefix(close + 1);
    }
    descriptor.dacl = std::move(entries);
  }
  return descriptor;
}

// Little-endian fields, as Windows lays them out on every processor it runs on.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint16_t get16(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}
std::uint32_t get32(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{in[at + i]} << (8 * i);
  return value;
}

// The header holds a revision byte, a pad byte and the control word. Then come owner, group, SACL
// and DACL offsets of four bytes each, all counted from the first byte.
constexpr std::size_t kHeaderBytes = 20;
constexpr std::size_t kAclHeaderBytes = 8;
constexpr std::size_t kAceHeaderBytes = 8;  // type, flags, size, mask
constexpr std::uint8_t kAclRevision = 2;

// For example, SY with one subauthority takes 12 bytes, and BA with two takes 16.
std::size_t sid_bytes(const Sid& sid) {
  return 8 + 4 * sid.subauthorities.size();
}

// Appends a SID; the identifier authority is the one big-endian field.
void append_sid(std::vector<std::uint8_t>& out, const Sid& sid) {
  // The layout is revision 1, the subauthority count, the authority's low six bytes most
  // significant first, then each subauthority little-endian.
  const std::size_t at = out.size();
  out.resize(at + sid_bytes(sid));
  out[at] = 1;
  out[at + 1] = static_cast<std::uint8_t>(sid.subauthorities.size());
  for (std::size_t i = 0; i < 6; ++i)
    out[at + 2 + i] = static_cast<std::uint8_t>(sid.authority >> (8 * (5 - i)));
  for (std::size_t i = 0; i < sid.subauthorities.size(); ++i)
    put32(out, at + 8 + 4 * i, sid.subauthorities[i]);
}

// The parts follow the header in owner, group, DACL order. With owner SY, group BA and a DACL, the
// offsets are 20, 32 and 48. A missing part leaves its offset 0, which decode reads as absent.
std::vector<std::uint8_t> encode(const Descriptor& descriptor) {
  std::vector<std::uint8_t> out(kHeaderBytes, 0);
  out[0] = 1;
  put16(out, 2, descriptor.control);
  if (descriptor.owner) {
    put32(out, 4, static_cast<std::uint32_t>(out.size()));
    append_sid(out, *descriptor.owner);
  }
  if (descriptor.group) {
    put32(out, 8, static_cast<std::uint32_t>(out.size()));
    append_sid(out, *descriptor.group);
  }
  if (descriptor.dacl) {
    // The ACL header holds a revision, a pad byte, the total size, the entry count and a pad. Size
    // and count are filled in after the entries, because the size is only known then.
    const std::size_t acl = out.size();
    put32(out, 16, static_cast<std::uint32_t>(acl));
    out.resize(acl + kAclHeaderBytes, 0);
    out[acl] = kAclRevision;
    for (const Ace& ace : *descriptor.dacl) {
      const std::size_t at = out.size();
      out.resize(at + kAceHeaderBytes, 0);
      out[at] = ace.type;
      out[at + 1] = ace.flags;
      // An entry's size covers its 8-byte header and its SID, for example 8 + 12 = 20 for SY.
      // decode steps from one entry to the next by this size.
      put16(out, at + 2, static_cast<std::uint16_t>(kAceHeaderBytes + sid_bytes(ace.sid)));
      put32(out, at + 4, ace.mask);
      append_sid(out, ace.sid);
    }
    put16(out, acl + 2, static_cast<std::uint16_t>(out.size() - acl));
    put16(out, acl + 4, static_cast<std::uint16_t>(descriptor.dacl->size()));
  }
  return out;
}

// `end` bounds the SID: the buffer end for owner and group, the entry's end inside a DACL. So a
// SID is never read from past its own entry.
std::optional<Sid> decode_sid(std::span<const std::uint8_t> in, std::size_t at, std::size_t end) {
  if (at + 8 > end || in[at] != 1) return std::nullopt;
  const std::size_t count = in[at + 1];
  // As in parse_sid, zero or more than fifteen subauthorities is refused.
  if (count < 1 || count > 15 || at + 8 + 4 * count > end) return std::nullopt;
  Sid sid;
  // Assembles the six authority bytes most significant first, the reverse of append_sid.
  for (std::size_t i = 0; i < 6; ++i) sid.authority = (sid.authority << 8) | in[at + 2 + i];
  for (std::size_t i = 0; i < count; ++i) sid.subauthorities.push_back(get32(in, at + 8 + 4 * i));
  return sid;
}

// Reads back what encode wrote, checking every size and offset against the bytes there are.
std::optional<Descriptor> decode(std::span<const std::uint8_t> in) {
  if (in.size() < kHeaderBytes || in[0] != 1) return std::nullopt;
  Descriptor descriptor;
  descriptor.control = get16(in, 2);
  // Only a self-relative descriptor, whose header holds offsets, can be read from bytes alone.
  if ((descriptor.control & kSelfRelative) == 0) return std::nullopt;
  for (const auto& [offset_at, slot] :
       {std::pair{std::size_t{4}, &descriptor.owner}, std::pair{std::size_t{8}, &descriptor.group}}) {
    if (const std::uint32_t offset = get32(in, offset_at); offset != 0) {
      *slot = decode_sid(in, offset, in.size());
      if (!*slot) return std::nullopt;
    }
  }
  // A SACL offset is refused, since parse never produces one.
  if (get32(in, 12) != 0) return std::nullopt;
  const std::uint32_t acl = get32(in, 16);
  // Without the present bit, or with a zero offset, the result has no DACL. dacl_of reports that
  // as null.
  if ((descriptor.control & kDaclPresent) == 0 || acl == 0) return descriptor;
  if (acl + kAclHeaderBytes > in.size() || in[acl] != kAclRevision) return std::nullopt;
  // The ACL's own size field bounds every entry, so entries cannot run into bytes after the ACL.
  const std::size_t acl_end = acl + get16(in, acl + 2);
  if (acl_end > in.size()) return std::nullopt;
  std::vector<Ace> entries;
  std::size_t at = acl + kAclHeaderBytes;
  for (std::uint16_t i = 0, count = get16(in, acl + 4); i < count; ++i) {
    if (at + kAceHeaderBytes > acl_end) return std::nullopt;
    const std::size_t size = get16(in, at + 2);
    // 16 is the entry header plus a SID's fixed 8 bytes. decode_sid then checks that the
    // subauthorities fit inside this entry.
    if (size < kAceHeaderBytes + 8 || at + size > acl_end) return std::nullopt;
    Ace ace;
    ace.type = in[at];
    ace.flags = in[at + 1];
    ace.mask = get32(in, at + 4);
    if (ace.type != kAllowType && ace.type != kDenyType) return std::nullopt;
    auto sid = decode_sid(in, at + kAceHeaderBytes, at + size);
    if (!sid) return std::nullopt;
    ace.sid = std::move(*sid);
    entries.push_back(std::move(ace));
    at += size;
  }
  descriptor.dacl = std::move(entries);
  return descriptor;
}

// Each entry keeps only whether it allows, the account name and the mask, in DACL order.
std::vector<AccessEntry> entries_of(const std::vector<Ace>& dacl) {
  std::vector<AccessEntry> entries;
  for (const Ace& ace : dacl) entries.push_back({ace.type == kAllowType, account_name(ace.sid), ace.mask});
  return entries;
}

// Descriptor blocks handed out and not yet freed, by address, with their sizes.
std::mutex& blocks_mutex() {
  // These are allocated and never deleted, so the mutex and the map stay usable by calls made
  // while other statics are being destroyed.
  static auto* mutex = new std::mutex;
  return *mutex;
}
// The keys are the exact addresses malloc returned, so a pointer into the middle of a block is not
// found.
std::map<const void*, std::size_t>& blocks() {
  static auto* blocks = new std::map<const void*, std::size_t>;
  return *blocks;
}

}  // namespace

namespace winsim {

// Accounts go through account_name, so an owner written "S-1-5-18" comes back as "SY". Only the
// protected bit of the control word is reported.
std::expected<SddlDescriptor, DWORD> ParseSddl(std::u16string_view text) {
  const Parsed parsed = parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  SddlDescriptor descriptor;
  if (parsed->owner) descriptor.owner = account_name(*parsed->owner);
  if (parsed->group) descriptor.group = account_name(*parsed->group);
  if (parsed->dacl) descriptor.dacl = entries_of(*parsed->dacl);
  descriptor.dacl_protected = (parsed->control & kDaclProtected) != 0;
  return descriptor;
}

std::expected<std::optional<std::vector<AccessEntry>>, DWORD> CreationDacl(std::u16string_view name) {
  // The name is copied to get a terminator, because pipe_address and open_shared_object take C
  // strings.
  const std::u16string terminated(name);
  if (const std::string address = detail::pipe_address(terminated.c_str()); !address.empty()) {
    const auto security = detail::served_pipe_security(address);
    // A pipe name with no served security record is reported as not found.
    if (!security) return std::unexpected(ERROR_FILE_NOT_FOUND);
    return detail::dacl_of(*security);
  }
  // A name is tried as an event, then as a section. checked_kind reports a kind mismatch as
  // ERROR_INVALID_HANDLE, so only that error moves on to the next kind.
  for (const detail::SharedKind kind : {detail::SharedKind::Event, detail::SharedKind::Section}) {
    const detail::SharedOpening opening = detail::open_shared_object(terminated.c_str(), kind);
    if (!opening.object) {
      if (opening.error == ERROR_INVALID_HANDLE) continue;  // a name of the other kind
      return std::unexpected(opening.error);
    }
    const detail::SharedHeader& header = opening.object->header();
    // security_bytes is read from a page other processes map, so it is clamped to
    // kMaxSecurityBytes, the most create_shared_object stores. The entries are built before
    // `opening` drops its reference at the return.
    return detail::dacl_of(
        std::span(header.security, std::min<std::size_t>(header.security_bytes, detail::kMaxSecurityBytes)));
  }
  return std::unexpected(ERROR_FILE_NOT_FOUND);
}

}  // namespace winsim

namespace winsim::detail {

// The buffer is cleared first, so no earlier content survives into the no-descriptor case.
DWORD creation_security(const SECURITY_ATTRIBUTES* attributes, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr) return ERROR_SUCCESS;
  std::lock_guard lock(blocks_mutex());
  // Lookup and copy happen under one lock, so a concurrent forget_security_descriptor cannot drop
  // the entry between them.
  const auto found = blocks().find(attributes->lpSecurityDescriptor);
  if (found == blocks().end()) return ERROR_INVALID_SECURITY_DESCR;
  const auto* start = static_cast<const std::uint8_t*>(found->first);
  bytes.assign(start, start + found->second);
  // The caller owns the block and may have written into it since.
  return decode(bytes) ? ERROR_SUCCESS : ERROR_INVALID_SECURITY_DESCR;
}

std::optional<std::vector<AccessEntry>> dacl_of(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto descriptor = decode(bytes);
  if (!descriptor || !descriptor->dacl) return std::nullopt;
  return entries_of(*descriptor->dacl);
}

// Erasing an address that was never registered does nothing.
void forget_security_descriptor(const void* block) {
  std::lock_guard lock(blocks_mutex());
  blocks().erase(block);
}

}  // namespace winsim::detail

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                          DWORD StringSDRevision,
                                                          PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                          PULONG SecurityDescriptorSize) {
  using winsim::detail::fail_with;
  // A scripted failure is reported before any argument is checked.
  if (const auto script =
          winsim::detail::OnCall("ConvertStringSecurityDescriptorToSecurityDescriptorW", winsim::kAnyTarget);
      script.failed()) {
    return fail_with(script.error);
  }
  if (StringSecurityDescriptor == nullptr || SecurityDescriptor == nullptr)
    return fail_with(ERROR_INVALID_PARAMETER);
  *SecurityDescriptor = nullptr;
  // The out pointer was set to null just before this check, so every failure from here on leaves
  // it null.
  if (StringSDRevision != SDDL_REVISION_1) return fail_with(ERROR_UNKNOWN_REVISION);
  const Parsed parsed = parse(StringSecurityDescriptor);
  if (!parsed) return fail_with(parsed.error());
  // The control word keeps the self-relative bit from the Descriptor default, which decode
  // requires.
  const std::vector<std::uint8_t> bytes = encode(*parsed);
  // LocalFree releases it, as every block the stand-in hands out for LocalFree.
  void* block = std::malloc(bytes.size());
  if (block == nullptr) return fail_with(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(block, bytes.data(), bytes.size());
  {
    std::lock_guard lock(blocks_mutex());
    // The size is registered with the address, so creation_security can copy exactly this many
    // bytes. The entry stays until forget_security_descriptor removes it.
    blocks()[block] = bytes.size();
  }
  *SecurityDescriptor = block;
  if (SecurityDescriptorSize != nullptr) *SecurityDescriptorSize = static_cast<ULONG>(bytes.size());
  return TRUE;
}
