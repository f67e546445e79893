/*
 * Builds error values as a list of links, outermost message first, each link with an optional
 * system code. context adds a link at the front, and text, cause_texts and chain print links
 * through link_text. Both constructors start the list with one link, and no shown method removes
 * links.
 */
#include "common/error.h"

#include <algorithm>
#include <cstdio>

namespace quorv {

Error::Error(std::string message) : links_{Link{std::move(message), std::nullopt}} {}

Error::Error(std::string message, SystemCode code) : links_{Link{std::move(message), code}} {}

// Copies first so that the original stays unchanged, then reuses the moving overload.
Error Error::context(std::string outer) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

Error Error::context(std::string outer) && {
  links_.insert(links_.begin(), Link{std::move(outer), std::nullopt});
  return std::move(*this);
}

std::optional<SystemCode> Error::find_code(CodeKind kind) const {
  for (const Link& link : links_) {
    if (link.code && link.code->kind == kind) return link.code;
  }
  return std::nullopt;
}

bool Error::has_code(SystemCode code) const {
  return std::any_of(links_.begin(), links_.end(), [&](const Link& link) { return link.code == code; });
}

std::string Error::link_text(const Link& link) {
  if (!link.code) return link.message;
  char suffix[32];
  if (link.code->kind == CodeKind::Win32) {
    // Win32 codes print in decimal and other kinds as eight hex digits: Win32 5 gives " (os error
    // 5)", and HRESULT 0x80004005 gives " (0x80004005)".
    std::snprintf(suffix, sizeof suffix, " (os error %u)", link.code->value);
  } else {
    std::snprintf(suffix, sizeof suffix, " (0x%08X)", link.code->value);
  }
  return link.message + suffix;
}

std::string Error::text() const {
  return link_text(links_.front());
}

std::vector<std::string> Error::cause_texts() const {
  std::vector<std::string> texts;
  for (std::size_t i = 1; i < links_.size(); ++i) texts.push_back(link_text(links_[i]));
  return texts;
}

std::string Error::chain() const {
  std::string joined = text();
  // Error("x", {Win32, 2}).context("open") joins to "open: x (os error 2)".
  for (std::size_t i = 1; i < links_.size(); ++i) joined += ": " + link_text(links_[i]);
  return joined;
}

}  // namespace quorv
