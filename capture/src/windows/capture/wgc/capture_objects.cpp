#include "windows/capture/wgc/capture_objects.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>

#include "common/system_error.h"
#include "windows/capture/wgc/wgc_log.h"

namespace quorv::capture {
namespace {

using Microsoft::WRL::ComPtr;
namespace Capture = ABI::Windows::Graphics::Capture;
namespace DirectX = ABI::Windows::Graphics::DirectX;

template <std::size_t N>
std::expected<void, Error> activation_factory(const WCHAR (&class_name)[N], REFIID iid, void** factory) {
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  if (auto made = check_hr(WindowsCreateStringReference(class_name, N - 1, &header, &name),
                           "WindowsCreateStringReference");
      !made) {
    return made;
  }
  return check_hr(RoGetActivationFactory(name, iid, factory), "RoGetActivationFactory");
}

template <class Interface, std::size_t N>
std::expected<ComPtr<Interface>, Error> factory_of(const WCHAR (&class_name)[N]) {
  ComPtr<Interface> factory;
  if (auto got = activation_factory(class_name, IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())); !got) {
    return std::unexpected(std::move(got.error()));
  }
  return factory;
}

// A call that succeeded without handing out its object is an error of its own (code 0).
Error no_object(const char* call) {
  return Error(std::string(call) + " returned no object");
}

std::expected<ComPtr<IDXGIDevice>, Error> dxgi_device_of(ID3D11Device* device) {
  ComPtr<IDXGIDevice> dxgi_device;
  if (auto queried = check_hr(device->QueryInterface(IID_PPV_ARGS(dxgi_device.ReleaseAndGetAddressOf())),
                              "QueryInterface(IDXGIDevice)");
      !queried) {
    return std::unexpected(std::move(queried.error()));
  }
  return dxgi_device;
}

}  // namespace

bool capture_supported() {
  auto statics = factory_of<Capture::IGraphicsCaptureSessionStatics>(
      RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureSession);
  if (!statics || !*statics) return false;
  boolean supported = 0;
  return SUCCEEDED((*statics)->IsSupported(&supported)) && supported != 0;
}

std::expected<ComPtr<DirectX::Direct3D11::IDirect3DDevice>, Error> capture_device(ID3D11Device* device) {
  auto dxgi_device = dxgi_device_of(device);
  if (!dxgi_device) return std::unexpected(std::move(dxgi_device.error()));
  ComPtr<IInspectable> inspectable;
  if (auto made = check_hr(
          CreateDirect3D11DeviceFromDXGIDevice(dxgi_device->Get(), inspectable.ReleaseAndGetAddressOf()),
          "CreateDirect3D11DeviceFromDXGIDevice");
      !made) {
    return std::unexpected(std::move(made.error()));
  }
  if (!inspectable) return std::unexpected(no_object("CreateDirect3D11DeviceFromDXGIDevice"));
  ComPtr<DirectX::Direct3D11::IDirect3DDevice> capture_device;
  if (auto queried = check_hr(inspectable.As(&capture_device), "QueryInterface(IDirect3DDevice)"); !queried) {
    return std::unexpected(std::move(queried.error()));
  }
  return capture_device;
}

std::expected<HMONITOR, Error> output_monitor(ID3D11Device* device, std::uint32_t output_index) {
  auto dxgi_device = dxgi_device_of(device);
  if (!dxgi_device) return std::unexpected(std::move(dxgi_device.error()));
  ComPtr<IDXGIAdapter> adapter;
  if (auto got = check_hr((*dxgi_device)->GetAdapter(adapter.ReleaseAndGetAddressOf()), "GetAdapter"); !got) {
    return std::unexpected(std::move(got.error()));
  }
  ComPtr<IDXGIOutput> output;
  if (auto got = check_hr(adapter->EnumOutputs(output_index, output.ReleaseAndGetAddressOf()), "EnumOutputs");
      !got) {
    return std::unexpected(std::move(got.error()));
  }
  DXGI_OUTPUT_DESC desc{};
  if (auto got = check_hr(output->GetDesc(&desc), "GetDesc"); !got)
    return std::unexpected(std::move(got.error()));
  if (desc.Monitor == nullptr) {
    return std::unexpected(hresult_error(E_FAIL, "selected DXGI output is not attached to a monitor"));
  }
  return desc.Monitor;
}

std::expected<CaptureObjects, Error> start_capture(DirectX::Direct3D11::IDirect3DDevice* device,
                                                   HMONITOR monitor, const CaptureSettings& settings) {
  CaptureObjects objects;
  objects.monitor = monitor;
  auto interop = factory_of<Capture::IGraphicsCaptureItemInterop>(
      RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureItem);
  if (!interop) return std::unexpected(std::move(interop.error()));
  if (auto made =
          check_hr((*interop)->CreateForMonitor(monitor, IID_PPV_ARGS(objects.item.ReleaseAndGetAddressOf())),
                   "CreateForMonitor");
      !made) {
    return std::unexpected(std::move(made.error()));
  }
  if (!objects.item) return std::unexpected(no_object("CreateForMonitor"));
  if (auto read = check_hr(objects.item->get_Size(&objects.size), "GraphicsCaptureItem.Size"); !read) {
    return std::unexpected(std::move(read.error()));
  }
  objects.size.Width = std::max<INT32>(objects.size.Width, 1);
  objects.size.Height = std::max<INT32>(objects.size.Height, 1);

  auto statics = factory_of<Capture::IDirect3D11CaptureFramePoolStatics2>(
      RuntimeClass_Windows_Graphics_Capture_Direct3D11CaptureFramePool);
  if (!statics) return std::unexpected(std::move(statics.error()));
  const auto format = settings.hdr ? DirectX::DirectXPixelFormat_R16G16B16A16Float
                                   : DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized;
  if (auto made = check_hr((*statics)->CreateFreeThreaded(device, format, kFramePoolBuffers, objects.size,
                                                          objects.pool.ReleaseAndGetAddressOf()),
                           "CreateFreeThreaded");
      !made) {
    return std::unexpected(std::move(made.error()));
  }
  if (!objects.pool) return std::unexpected(no_object("CreateFreeThreaded"));
  if (auto made = check_hr(
          objects.pool->CreateCaptureSession(objects.item.Get(), objects.session.ReleaseAndGetAddressOf()),
          "CreateCaptureSession");
      !made) {
    return std::unexpected(std::move(made.error()));
  }
  if (!objects.session) return std::unexpected(no_object("CreateCaptureSession"));

  // Older systems lack some of these settings; capture works without them.
  if (ComPtr<Capture::IGraphicsCaptureSession2> session2; SUCCEEDED(objects.session.As(&session2))) {
    static_cast<void>(session2->put_IsCursorCaptureEnabled(settings.capture_cursor ? 1 : 0));
  }
  if (ComPtr<Capture::IGraphicsCaptureSession3> session3; SUCCEEDED(objects.session.As(&session3))) {
    static_cast<void>(session3->put_IsBorderRequired(0));
  }
  if (ComPtr<Capture::IGraphicsCaptureSession5> session5; SUCCEEDED(objects.session.As(&session5))) {
    static_cast<void>(session5->put_MinUpdateInterval(ABI::Windows::Foundation::TimeSpan{0}));
  }
  if (ComPtr<Capture::IGraphicsCaptureSession6> session6; SUCCEEDED(objects.session.As(&session6))) {
    static_cast<void>(session6->put_IncludeSecondaryWindows(0));
  }

  if (auto started = check_hr(objects.session->StartCapture(), "StartCapture"); !started) {
    return std::unexpected(std::move(started.error()));
  }
  wgc_log().info(
      "WGC capture started for monitor=HMONITOR({:#x}), size={}x{}, cursor={}, frame_pool_buffers={}",
      reinterpret_cast<std::uintptr_t>(monitor), objects.size.Width, objects.size.Height,
      settings.capture_cursor, kFramePoolBuffers);
  return objects;
}

}  // namespace quorv::capture
