#pragma once

// What the capture stand-in tests share: a small world, a multithreaded apartment for the test thread,
// the capture factories, and a pool with a running session on it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/sim/world.h"
#include "platform/winrt.h"

namespace winrt_test {

using Microsoft::WRL::ComPtr;
namespace Capture = ABI::Windows::Graphics::Capture;
namespace DirectX = ABI::Windows::Graphics::DirectX;
using ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DDevice;
using ABI::Windows::Graphics::DirectX::Direct3D11::IDirect3DSurface;
using Windows::Graphics::DirectX::Direct3D11::IDirect3DDxgiInterfaceAccess;

// Two small monitors, so that every picture is cheap to draw: a fast primary and a slower second one.
winsim::World SmallWorld();
inline constexpr ABI::Windows::Graphics::SizeInt32 kPrimarySize{64, 48};
inline constexpr ABI::Windows::Graphics::SizeInt32 kSecondSize{32, 16};

// Long enough for any machine to show a frame; tests wait for events, never for a time.
inline constexpr std::chrono::seconds kGenerousDeadline{10};

HMONITOR MonitorOf(std::size_t output);

// The factory of a runtime class, asked for `iid`.
HRESULT GetFactory(const WCHAR* class_name, REFIID iid, void** factory);

template <class Interface>
ComPtr<Interface> Factory(const WCHAR* class_name) {
  ComPtr<Interface> factory;
  EXPECT_EQ(GetFactory(class_name, IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())), S_OK);
  return factory;
}

// The runtime's device for a new stand-in Direct3D device.
ComPtr<IDirect3DDevice> CaptureDevice();

ComPtr<Capture::IGraphicsCaptureItem> ItemFor(HMONITOR monitor);

ComPtr<Capture::IDirect3D11CaptureFramePool> FramePool(IDirect3DDevice* device,
                                                       DirectX::DirectXPixelFormat format, INT32 buffers,
                                                       ABI::Windows::Graphics::SizeInt32 size);

// Waits (up to kGenerousDeadline) for the pool's next frame.
ComPtr<Capture::IDirect3D11CaptureFrame> WaitForFrame(Capture::IDirect3D11CaptureFramePool* pool);

// Waits (up to kGenerousDeadline) until the screen has produced `count` more frames than `since`.
bool WaitForProduced(std::uint64_t since, std::uint64_t count);

ComPtr<ID3D11Texture2D> TextureOf(Capture::IDirect3D11CaptureFrame* frame);

// The test thread is in the multithreaded apartment, the world is SmallWorld and the screen runs; every
// capture object is gone again at the end.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace winrt_test
