#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <platform/d3d11.h>

#include "common/environment.h"
#include "common/error.h"
#include "contract/encoder_config.h"

namespace quorv::capture {

// Names the encoder backend for every capture of this process; unset, empty or "auto" leaves the choice
// to the capture adapter's vendor.
inline constexpr std::string_view kEncoderVariable = "QUORV_WINDOWS_ENCODER";

// PCI vendor ids of the adapters whose own encoder runtime is preferred.
inline constexpr std::uint32_t kVendorNvidia = 0x10DE;
inline constexpr std::uint32_t kVendorIntel = 0x8086;
inline constexpr std::uint32_t kVendorAmd = 0x1002;

// The backend the variable asks for: trimmed of Unicode white space, ASCII letters lower-cased. A value
// that names no backend fails the start with the text exactly as it was set; an unset variable, or one
// that holds no valid Unicode, means the automatic choice.
std::expected<encode::EncoderBackend, Error> parse_encoder_override(const EnvironmentValue& value);

// The automatic choice for an adapter of this PCI vendor; never Auto.
encode::EncoderBackend backend_for_vendor(std::uint32_t vendor_id);

// The INFO line that records an automatic choice.
std::string auto_selection_message(encode::EncoderBackend backend, std::uint32_t vendor_id,
                                   std::uint32_t luid_low);

// The backend a capture on `device` uses: `requested` as it is unless it is Auto, which the vendor of the
// device's adapter decides, with an INFO line that says so. A failing query of the device or its adapter
// fails with that call's HRESULT.
std::expected<encode::EncoderBackend, Error> resolve_encoder_backend(encode::EncoderBackend requested,
                                                                     ID3D11Device* device);

}  // namespace quorv::capture
