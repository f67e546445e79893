#pragma once

#include <platform/winrt.h>

#include <cstdint>
#include <expected>

#include "common/error.h"

namespace quorv::capture {

// Everything one capture of a monitor holds; recreated together when the capture breaks. Releasing them
// stops the capture (the session goes first, as members are released in reverse order). They are released
// rather than closed: a frame the encoder still holds stays valid until it lets go.
struct CaptureObjects {
  Microsoft::WRL::ComPtr<ABI::Windows::Graphics::Capture::IGraphicsCaptureItem> item;
  Microsoft::WRL::ComPtr<ABI::Windows::Graphics::Capture::IDirect3D11CaptureFramePool> pool;
  Microsoft::WRL::ComPtr<ABI::Windows::Graphics::Capture::IGraphicsCaptureSession> session;
  HMONITOR monitor = nullptr;
  ABI::Windows::Graphics::SizeInt32 size{};
};

struct CaptureSettings {
  bool hdr = false;
  bool capture_cursor = false;
};

inline constexpr INT32 kFramePoolBuffers = 2;

// Whether the system offers Windows.Graphics.Capture here; a failing check counts as no.
bool capture_supported();

// The session device as the capture API takes it.
std::expected<Microsoft::WRL::ComPtr<ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice>, Error>
capture_device(ID3D11Device* device);

// The monitor of output `output_index` on the device's adapter.
std::expected<HMONITOR, Error> output_monitor(ID3D11Device* device, std::uint32_t output_index);

// Creates the item, the free-threaded pool and the session for `monitor` and starts capturing.
std::expected<CaptureObjects, Error> start_capture(
    ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice* device, HMONITOR monitor,
    const CaptureSettings& settings);

}  // namespace quorv::capture
