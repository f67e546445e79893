#pragma once

#include <platform/d3d11.h>
#include <platform/win32.h>

#include <expected>
#include <string>

#include "common/error.h"

namespace quorv::capture {

// The adapter and output that show a window, and that output's monitor; no adapter when no output
// matched.
struct DisplayChoice {
  Microsoft::WRL::ComPtr<IDXGIAdapter1> adapter;
  UINT output_index = 0;
  HMONITOR monitor = nullptr;
};

// The first output, over all adapters in order, whose monitor is the window's nearest monitor or whose
// desktop rectangle holds the window's centre.
std::expected<DisplayChoice, Error> find_display(HWND window);

// The device that capture, colour conversion and encoding share, and the output index to capture on
// its adapter.
struct SessionDevice {
  Microsoft::WRL::ComPtr<ID3D11Device> device;
  UINT output_index = 0;
};

// On the chosen adapter, else (nothing matched, or that adapter cannot make a device) on the default
// hardware adapter. Fails with the last D3D11CreateDevice result. On the default adapter the output is
// the chosen monitor's there, found again by its handle, and output 0 when nothing matched or the
// default adapter does not drive that monitor: the chosen adapter's index would name another monitor.
std::expected<SessionDevice, Error> create_session_device(const DisplayChoice& choice);

// The GDI device name ("\\.\DISPLAY1") of an output of the device's adapter.
std::expected<std::string, Error> output_device_name(ID3D11Device* device, UINT output_index);

}  // namespace quorv::capture
