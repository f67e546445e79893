/*
 * Parses the rules text into HidRule values and looks up the answer for an operation.
 * for_each_line hands parse_rule each line's words and carries its error text out with the line;
 * the type and report ID pair must be new in the list. answer_for finds a rule by that pair and
 * otherwise answers success, with zeros for a get.
 */
#include "hid_rules.h"

#include <algorithm>
#include <string>

#include "hid_bytes.h"
#include "script_lines.h"

namespace quorv::host {
namespace {

// The types a rule's first word is matched against, by hid_operation_name.
constexpr HidOperationType kTypes[] = {HidOperationType::GetFeature, HidOperationType::SetFeature,
                                       HidOperationType::WriteReport, HidOperationType::GetInputReport};

// Reads "get-feature 3 ok 03 0a 00" as type GetFeature, report ID 3, status 0 and bytes 03 0a 00;
// fewer than three words is refused.
std::expected<HidRule, std::string> parse_rule(const std::vector<std::string_view>& words) {
  if (words.size() < 3) return std::unexpected("expected 'TYPE REPORT_ID STATUS [BYTES]'");
  const auto type = std::ranges::find_if(
      kTypes, [&](HidOperationType each) { return words[0] == hid_operation_name(each); });
  if (type == std::end(kTypes)) {
    return std::unexpected("unknown type '" + std::string(words[0]) +
                           "' (expected get-feature, set-feature, write or get-input)");
  }
  HidRule rule;
  rule.type = *type;
  const auto report_id = integer_word(words[1], 0, 0xFF);
  if (!report_id) return std::unexpected("invalid report ID '" + std::string(words[1]) + "' (0 to 255)");
  rule.report_id = static_cast<std::uint8_t>(*report_id);
  // "ok" leaves the status at its default 0.
  if (words[2] != "ok") {
    // Only a lower-case "0x" form is taken; a decimal number or "0X..." falls to nullopt and is
    // refused.
    const auto status = words[2].starts_with("0x") ? integer_word(words[2], 0, 0xFFFFFFFF) : std::nullopt;
    if (!status) {
      return std::unexpected("invalid status '" + std::string(words[2]) +
                             "' (expected ok or an NTSTATUS like 0xC00000BB)");
    }
    // Goes through uint32 so a value with the top bit set becomes a negative NTSTATUS: 0xC00000BB
    // turns into a negative int32 with the same bits.
    rule.answer.status = static_cast<std::int32_t>(static_cast<std::uint32_t>(*status));
  }
  // Set-feature and write rules must stop after the status, because their answer carries no data.
  if (words.size() > 3 && !hid_operation_gets(rule.type)) {
    return std::unexpected(std::string(words[0]) + " answers with a status alone");
  }
  auto bytes = parse_hex_words({words.begin() + 3, words.end()});
  if (!bytes) return std::unexpected(bytes.error());
  rule.answer.bytes = std::move(*bytes);
  return rule;
}

}  // namespace

// Any value that is not one of the first three, GetInputReport or otherwise, leaves the switch and
// gets "get-input".
const char* hid_operation_name(HidOperationType type) {
  switch (type) {
    case HidOperationType::GetFeature:
      return "get-feature";
    case HidOperationType::SetFeature:
      return "set-feature";
    case HidOperationType::WriteReport:
      return "write";
    case HidOperationType::GetInputReport:
      break;
  }
  return "get-input";
}

std::expected<std::vector<HidRule>, Error> parse_hid_rules(std::string_view text) {
  std::vector<HidRule> rules;
  auto parsed = for_each_line(
      text, [&](const std::vector<std::string_view>& words) -> std::expected<void, std::string> {
        auto rule = parse_rule(words);
        if (!rule) return std::unexpected(rule.error());
        // A second rule for the same type and report ID is refused even when its answer is the
        // same.
        if (std::ranges::any_of(rules, [&](const HidRule& each) {
              return each.type == rule->type && each.report_id == rule->report_id;
            })) {
          return std::unexpected(std::string(words[0]) + " " + std::to_string(rule->report_id) +
                                 " has a rule already");
        }
        rules.push_back(std::move(*rule));
        return {};
      });
  if (!parsed) return std::unexpected(Error(parsed.error()));
  return rules;
}

// Returns the first matching rule's answer as written, whatever its byte count compared with
// `asked`. Without a rule a get-feature for report 5 asking 8 bytes gets status 0 and eight zero
// bytes, and a write gets status 0 alone.
HidAnswer answer_for(const std::vector<HidRule>& rules, HidOperationType type, std::uint8_t report_id,
                     std::uint32_t asked) {
  const auto rule = std::ranges::find_if(
      rules, [&](const HidRule& each) { return each.type == type && each.report_id == report_id; });
  if (rule != rules.end()) return rule->answer;
  HidAnswer answer;
  if (hid_operation_gets(type)) answer.bytes.assign(asked, 0);
  return answer;
}

}  // namespace quorv::host
