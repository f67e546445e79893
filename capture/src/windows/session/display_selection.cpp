#include "windows/session/display_selection.h"

#include <iterator>
#include <optional>

#include "common/logging.h"
#include "common/system_error.h"

namespace quorv::capture {
namespace {

using Microsoft::WRL::ComPtr;

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows::session");
}

constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {
    D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
    D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1,
};

POINT window_centre(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return POINT{0, 0};
  // Halves toward zero, as integer division does; the sums stay inside 64 bits.
  return POINT{static_cast<LONG>((static_cast<long long>(rect.left) + rect.right) / 2),
               static_cast<LONG>((static_cast<long long>(rect.top) + rect.bottom) / 2)};
}

bool contains(const RECT& rect, POINT point) {
  return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

HRESULT create_device(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, ComPtr<ID3D11Device>& device) {
  return D3D11CreateDevice(adapter, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, kFeatureLevels,
                           static_cast<UINT>(std::size(kFeatureLevels)), D3D11_SDK_VERSION,
                           device.ReleaseAndGetAddressOf(), nullptr, nullptr);
}

// The index of the output that shows `monitor` on the device's own adapter, if it drives that monitor.
std::optional<UINT> output_of_monitor(ID3D11Device* device, HMONITOR monitor) {
  ComPtr<IDXGIDevice> dxgi_device;
  ComPtr<IDXGIAdapter> adapter;
  if (FAILED(device->QueryInterface(IID_PPV_ARGS(dxgi_device.ReleaseAndGetAddressOf()))) ||
      FAILED(dxgi_device->GetAdapter(adapter.ReleaseAndGetAddressOf())))
    return std::nullopt;
  ComPtr<IDXGIOutput> output;
  for (UINT o = 0; SUCCEEDED(adapter->EnumOutputs(o, output.ReleaseAndGetAddressOf())); ++o) {
    DXGI_OUTPUT_DESC desc{};
    if (SUCCEEDED(output->GetDesc(&desc)) && desc.Monitor == monitor) return o;
  }
  return std::nullopt;
}

}  // namespace

std::expected<DisplayChoice, Error> find_display(HWND window) {
  ComPtr<IDXGIFactory1> factory;
  if (const HRESULT hr = CreateDXGIFactory1(IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())); FAILED(hr)) {
    return std::unexpected(hresult_error(hr));
  }
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  const POINT centre = window_centre(window);
  ComPtr<IDXGIAdapter1> adapter;
  for (UINT a = 0; SUCCEEDED(factory->EnumAdapters1(a, adapter.ReleaseAndGetAddressOf())); ++a) {
    ComPtr<IDXGIOutput> output;
    for (UINT o = 0; SUCCEEDED(adapter->EnumOutputs(o, output.ReleaseAndGetAddressOf())); ++o) {
      DXGI_OUTPUT_DESC desc{};
      if (FAILED(output->GetDesc(&desc))) continue;
      if (desc.Monitor == monitor || contains(desc.DesktopCoordinates, centre)) {
        return DisplayChoice{adapter, o, desc.Monitor};
      }
    }
  }
  return DisplayChoice{};
}

std::expected<SessionDevice, Error> create_session_device(const DisplayChoice& choice) {
  ComPtr<ID3D11Device> device;
  if (choice.adapter) {
    if (SUCCEEDED(create_device(choice.adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, device)) && device) {
      return SessionDevice{device, choice.output_index};
    }
  }
  const HRESULT hr = create_device(nullptr, D3D_DRIVER_TYPE_HARDWARE, device);
  if (FAILED(hr)) return std::unexpected(hresult_error(hr));
  if (!device) return std::unexpected(hresult_error(E_FAIL));
  if (!choice.adapter) return SessionDevice{device, 0};
  // The chosen adapter's output index means nothing on another adapter: the monitor is looked up again.
  if (const auto found = output_of_monitor(device.Get(), choice.monitor)) {
    log().warn(
        "the adapter that shows the target could not create a device; using the default adapter, "
        "whose output {} shows the same monitor",
        *found);
    return SessionDevice{device, *found};
  }
  log().warn(
      "the adapter that shows the target could not create a device; using the default adapter, "
      "which does not drive the target's monitor: capturing its output 0");
  return SessionDevice{device, 0};
}

std::expected<std::string, Error> output_device_name(ID3D11Device* device, UINT output_index) {
  ComPtr<IDXGIDevice> dxgi_device;
  if (const HRESULT hr = device->QueryInterface(IID_PPV_ARGS(dxgi_device.ReleaseAndGetAddressOf()));
      FAILED(hr)) {
    return std::unexpected(hresult_error(hr));
  }
  ComPtr<IDXGIAdapter> adapter;
  if (const HRESULT hr = dxgi_device->GetAdapter(adapter.ReleaseAndGetAddressOf()); FAILED(hr))
    return std::unexpected(hresult_error(hr));
  ComPtr<IDXGIOutput> output;
  if (const HRESULT hr = adapter->EnumOutputs(output_index, output.ReleaseAndGetAddressOf()); FAILED(hr)) {
    return std::unexpected(hresult_error(hr));
  }
  DXGI_OUTPUT_DESC desc{};
  if (const HRESULT hr = output->GetDesc(&desc); FAILED(hr)) return std::unexpected(hresult_error(hr));
  return field_to_utf8(reinterpret_cast<const WCHAR*>(desc.DeviceName), std::size(desc.DeviceName));
}

}  // namespace quorv::capture
