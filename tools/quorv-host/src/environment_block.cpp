#include "environment_block.h"

#include <algorithm>

namespace quorv::host {
namespace {

WCHAR upper(WCHAR c) {
  return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

// The name ends at the first '=' after the first character: Windows' per-drive folders are "=C:=C:\\...".
WideStringView name_of(const WideString& entry) {
  const std::size_t equals = entry.find(u'=', 1);
  return WideStringView(entry).substr(0, equals);
}

bool names_equal(WideStringView a, WideStringView b) {
  return std::ranges::equal(a, b, [](WCHAR x, WCHAR y) { return upper(x) == upper(y); });
}

bool name_less(WideStringView a, WideStringView b) {
  return std::ranges::lexicographical_compare(a, b, [](WCHAR x, WCHAR y) { return upper(x) < upper(y); });
}

}  // namespace

std::expected<std::vector<WCHAR>, Error> merge_environment(std::vector<WideString> current,
                                                           const std::vector<EnvironmentSetting>& settings) {
  for (const auto& setting : settings) {
    auto entry = to_wide(setting.name + "=" + setting.value);
    if (!entry) return std::unexpected(entry.error().context("--env " + setting.name));
    const WideStringView name = name_of(*entry);
    std::erase_if(current, [&](const WideString& existing) { return names_equal(name_of(existing), name); });
    current.push_back(std::move(*entry));
  }
  std::ranges::stable_sort(
      current, [](const WideString& a, const WideString& b) { return name_less(name_of(a), name_of(b)); });
  std::vector<WCHAR> block;
  for (const auto& entry : current) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  block.push_back(0);
  if (block.size() == 1) block.push_back(0);  // an empty block is still two terminators
  return block;
}

std::expected<std::vector<WCHAR>, Error> environment_block_with(
    const std::vector<EnvironmentSetting>& settings) {
  LPWSTR strings = GetEnvironmentStringsW();
  if (strings == nullptr) return std::unexpected(last_win32_error().context("GetEnvironmentStringsW failed"));
  std::vector<WideString> current;
  for (LPCWSTR entry = strings; *entry != 0; entry += current.back().size() + 1) current.emplace_back(entry);
  FreeEnvironmentStringsW(strings);
  return merge_environment(std::move(current), settings);
}

}  // namespace quorv::host
