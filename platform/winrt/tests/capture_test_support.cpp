#include "capture_test_support.h"

#include <string>
#include <thread>

#include "platform/sim/call_script.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/winrt_control.h"

namespace winrt_test {

winsim::World SmallWorld() {
  winsim::World world = winsim::DefaultWorld();
  auto& outputs = world.adapters.at(0).outputs;
  outputs.at(0).desktop = {0, 0, kPrimarySize.Width, kPrimarySize.Height};
  outputs.at(0).refresh_hz = 240;
  winsim::WorldOutput second = outputs.at(0);
  second.device_name = "\\\\.\\DISPLAY2";
  second.desktop = {kPrimarySize.Width, 0, kPrimarySize.Width + kSecondSize.Width, kSecondSize.Height};
  second.refresh_hz = 60;
  second.primary = false;
  outputs.push_back(second);
  world.windows.at(0).rect = {0, 0, kPrimarySize.Width, kPrimarySize.Height};
  return world;
}

HMONITOR MonitorOf(std::size_t output) {
  return reinterpret_cast<HMONITOR>(winsim::WorldMonitorValue({.adapter = 0, .output = output}));
}

HRESULT GetFactory(const WCHAR* class_name, REFIID iid, void** factory) {
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  const auto length = static_cast<UINT32>(std::char_traits<WCHAR>::length(class_name));
  if (const HRESULT hr = WindowsCreateStringReference(class_name, length, &header, &name); FAILED(hr))
    return hr;
  return RoGetActivationFactory(name, iid, factory);
}

ComPtr<IDirect3DDevice> CaptureDevice() {
  ComPtr<IDXGIDevice> dxgi_device;
  EXPECT_EQ(winsim::CreateStandInDevice().As(&dxgi_device), S_OK);
  ComPtr<IInspectable> inspectable;
  EXPECT_EQ(CreateDirect3D11DeviceFromDXGIDevice(dxgi_device.Get(), inspectable.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<IDirect3DDevice> device;
  EXPECT_EQ(inspectable.As(&device), S_OK);
  return device;
}

ComPtr<Capture::IGraphicsCaptureItem> ItemFor(HMONITOR monitor) {
  ComPtr<Capture::IGraphicsCaptureItem> item;
  const auto interop = Factory<Capture::IGraphicsCaptureItemInterop>(
      RuntimeClass_Windows_Graphics_Capture_GraphicsCaptureItem);
  EXPECT_EQ(interop->CreateForMonitor(monitor, IID_PPV_ARGS(item.ReleaseAndGetAddressOf())), S_OK);
  return item;
}

ComPtr<Capture::IDirect3D11CaptureFramePool> FramePool(IDirect3DDevice* device,
                                                       DirectX::DirectXPixelFormat format, INT32 buffers,
                                                       ABI::Windows::Graphics::SizeInt32 size) {
  ComPtr<Capture::IDirect3D11CaptureFramePool> pool;
  const auto statics = Factory<Capture::IDirect3D11CaptureFramePoolStatics2>(
      RuntimeClass_Windows_Graphics_Capture_Direct3D11CaptureFramePool);
  EXPECT_EQ(statics->CreateFreeThreaded(device, format, buffers, size, pool.ReleaseAndGetAddressOf()), S_OK);
  return pool;
}

ComPtr<Capture::IDirect3D11CaptureFrame> WaitForFrame(Capture::IDirect3D11CaptureFramePool* pool) {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousDeadline;
  ComPtr<Capture::IDirect3D11CaptureFrame> frame;
  while (std::chrono::steady_clock::now() < deadline) {
    if (FAILED(pool->TryGetNextFrame(frame.ReleaseAndGetAddressOf())) || frame) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return frame;
}

bool WaitForProduced(std::uint64_t since, std::uint64_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousDeadline;
  while (winsim::CapturedFramesProduced() - since < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

ComPtr<ID3D11Texture2D> TextureOf(Capture::IDirect3D11CaptureFrame* frame) {
  ComPtr<IDirect3DSurface> surface;
  EXPECT_EQ(frame->get_Surface(surface.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IDirect3DDxgiInterfaceAccess> access;
  EXPECT_EQ(surface.As(&access), S_OK);
  ComPtr<ID3D11Texture2D> texture;
  EXPECT_EQ(access->GetInterface(IID_PPV_ARGS(texture.ReleaseAndGetAddressOf())), S_OK);
  return texture;
}

void CaptureTest::SetUp() {
  winsim::SetWorld(SmallWorld());
  ASSERT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
}

void CaptureTest::TearDown() {
  RoUninitialize();
  winsim::ClearCallScripts();
  winsim::ResetScreen();
  winsim::SetWorld(winsim::DefaultWorld());
  EXPECT_EQ(winsim::CountLiveCaptureObjects(), winsim::CaptureLiveObjects{});
}

}  // namespace winrt_test
