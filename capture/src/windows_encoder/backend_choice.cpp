#include "windows_encoder/backend_choice.h"

#include <cstdio>
#include <utility>

#include "common/logging.h"
#include "common/system_error.h"

namespace quorv::capture {
namespace {

using encode::EncoderBackend;
using Microsoft::WRL::ComPtr;

struct BackendName {
  std::string_view text;
  EncoderBackend backend;
};

constexpr BackendName kOverrideNames[] = {
    {"", EncoderBackend::Auto},
    {"auto", EncoderBackend::Auto},
    {"nvenc", EncoderBackend::Nvenc},
    {"nvidia", EncoderBackend::Nvenc},
    {"vpl", EncoderBackend::IntelVpl},
    {"qsv", EncoderBackend::IntelVpl},
    {"intel", EncoderBackend::IntelVpl},
    {"intel-vpl", EncoderBackend::IntelVpl},
    {"intel_vpl", EncoderBackend::IntelVpl},
    {"amd", EncoderBackend::AmdAmf},
    {"amf", EncoderBackend::AmdAmf},
    {"amd-amf", EncoderBackend::AmdAmf},
    {"amd_amf", EncoderBackend::AmdAmf},
    {"mft", EncoderBackend::HardwareMft},
    {"hardware-mft", EncoderBackend::HardwareMft},
    {"hardware_mft", EncoderBackend::HardwareMft},
    {"sw", EncoderBackend::Software},
    {"software", EncoderBackend::Software},
};

// The code point of the UTF-8 sequence starting at `at` and its length in bytes; the text is valid UTF-8.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code = length == 1 ? char32_t{lead} : char32_t{lead} & (char32_t{0x7F} >> length);
  for (std::size_t k = 1; k < length && at + k < text.size(); ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  }
  return {code, length};
}

// The White_Space property of the Unicode character database.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto [code, length] = decode_at(text, 0);
    if (!is_unicode_white_space(code)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_unicode_white_space(decode_at(text, start).first)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view log_name(EncoderBackend backend) {
  switch (backend) {
    case EncoderBackend::Nvenc:
      return "nvenc";
    case EncoderBackend::IntelVpl:
      return "intel-vpl";
    case EncoderBackend::AmdAmf:
      return "amd-amf";
    case EncoderBackend::HardwareMft:
      return "hardware-mft";
    case EncoderBackend::Software:
      return "software";
    case EncoderBackend::Auto:
      break;
  }
  return "auto";
}

}  // namespace

std::expected<EncoderBackend, Error> parse_encoder_override(const EnvironmentValue& value) {
  if (value.state != EnvironmentValue::State::Set) return EncoderBackend::Auto;
  std::string key(trim_unicode_white_space(value.text));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const BackendName& name : kOverrideNames) {
    if (name.text == key) return name.backend;
  }
  return std::unexpected(Error("Invalid " + std::string(kEncoderVariable) + "='" + value.text +
                               "', expected auto|nvenc|intel-vpl|amd-amf|hardware-mft|software"));
}

EncoderBackend backend_for_vendor(std::uint32_t vendor_id) {
  switch (vendor_id) {
    case kVendorNvidia:
      return EncoderBackend::Nvenc;
    case kVendorIntel:
      return EncoderBackend::IntelVpl;
    case kVendorAmd:
      return EncoderBackend::AmdAmf;
    default:
      return EncoderBackend::HardwareMft;
  }
}

std::string auto_selection_message(EncoderBackend backend, std::uint32_t vendor_id, std::uint32_t luid_low) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "vendor=0x%x luid_low=Some(%u)", static_cast<unsigned>(vendor_id),
                static_cast<unsigned>(luid_low));
  return "Windows encoder auto-selected " + std::string(log_name(backend)) + " for capture adapter " +
         numbers;
}

std::expected<EncoderBackend, Error> resolve_encoder_backend(EncoderBackend requested, ID3D11Device* device) {
  if (requested != EncoderBackend::Auto) return requested;
  // The start fails with the query's own HRESULT, as the host reports it.
  ComPtr<IDXGIDevice> dxgi_device;
  if (const HRESULT hr = device->QueryInterface(IID_PPV_ARGS(dxgi_device.GetAddressOf())); FAILED(hr)) {
    return std::unexpected(hresult_error(hr));
  }
  ComPtr<IDXGIAdapter> adapter;
  if (const HRESULT hr = dxgi_device->GetAdapter(adapter.GetAddressOf()); FAILED(hr)) {
    return std::unexpected(hresult_error(hr));
  }
  // The vendor and the LUID are read from the second version's description, which every adapter of the
  // DXGI 1.2 runtimes we support answers.
  ComPtr<IDXGIAdapter2> adapter2;
  if (const HRESULT hr = adapter.As(&adapter2); FAILED(hr)) return std::unexpected(hresult_error(hr));
  DXGI_ADAPTER_DESC2 desc{};
  if (const HRESULT hr = adapter2->GetDesc2(&desc); FAILED(hr)) return std::unexpected(hresult_error(hr));
  const EncoderBackend chosen = backend_for_vendor(desc.VendorId);
  logging::logger("quorv_capture::windows_encoder")
      .info(auto_selection_message(chosen, desc.VendorId, desc.AdapterLuid.LowPart));
  return chosen;
}

}  // namespace quorv::capture
