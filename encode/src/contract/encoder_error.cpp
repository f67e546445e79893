#include "contract/encoder_error.h"

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "common/overloaded.h"
#include "platform/com.h"

namespace quorv::encode {
namespace {

// Quoted and escaped, so that a reason with quotes or line breaks still reads as one field.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}",
                        static_cast<unsigned>(static_cast<unsigned char>(c)));
          quoted += escaped;
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace

std::string EncoderError::text() const {
  return std::visit(Overloaded{
                        [](const BackendUnavailable& e) {
                          return "encoder backend " + std::string(to_string(e.backend)) +
                                 " is unavailable: " + e.reason;
                        },
                        [](const Unsupported& e) {
                          return "encoder backend " + std::string(to_string(e.backend)) +
                                 " does not support " + std::string(e.capability.view());
                        },
                        [](const Failed& e) { return "encoder failed: " + e.message; },
                    },
                    kind_);
}

std::string EncoderError::debug_string() const {
  return std::visit(Overloaded{
                        [](const BackendUnavailable& e) {
                          return "BackendUnavailable { backend: " + std::string(to_string(e.backend)) +
                                 ", reason: " + Quoted(e.reason) + " }";
                        },
                        [](const Unsupported& e) {
                          return "Unsupported { backend: " + std::string(to_string(e.backend)) +
                                 ", capability: " + Quoted(e.capability.view()) + " }";
                        },
                        [](const Failed& e) { return "Failed(" + Quoted(e.message) + ")"; },
                    },
                    kind_);
}

Error EncoderError::to_error() const {
  return Error(text(), SystemCode{CodeKind::HResult, static_cast<std::uint32_t>(E_FAIL)});
}

std::ostream& operator<<(std::ostream& out, const EncoderError& error) {
  return out << error.debug_string();
}

}  // namespace quorv::encode
