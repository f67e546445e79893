#pragma once

// Test control of the Windows Runtime capture stand-in: its screen, its support check and its object
// counts. Scripted failures go through platform/sim/call_script.h with the operation names
// "RoGetActivationFactory", "CreateDirect3D11DeviceFromDXGIDevice",
// "IGraphicsCaptureItemInterop::CreateForMonitor", "IDirect3D11CaptureFramePoolStatics2::CreateFreeThreaded",
// "IDirect3D11CaptureFramePool::CreateCaptureSession", "IGraphicsCaptureSession::StartCapture",
// "IDirect3D11CaptureFramePool::TryGetNextFrame", "IDirect3D11CaptureFrame::get_Surface" and
// "IDirect3DDxgiInterfaceAccess::GetInterface"; "CreateDirect3D11DeviceFromDXGIDevice" and
// "IGraphicsCaptureItemInterop::CreateForMonitor" also honour winsim::SucceedWithoutObject (S_OK and no
// object). Only tests and demo tools include this.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "platform/winrt.h"

namespace winsim {

// The screen every capture session watches: while it runs, its picture changes on every refresh tick of
// the captured output (or at the rate set here), and each change gives the session's pool a new frame.
// A paused screen shows a still picture, so pools yield nothing.
void PauseScreen();
void ResumeScreen();
// Ticks per second for every session; 0 goes back to each output's refresh rate.
void SetScreenRate(double hz);
// Shows `pictures` new pictures at once in every started session, whether the screen runs or not: a test
// that pauses the screen decides this way exactly when pools get frames.
void AdvanceScreen(unsigned pictures = 1);
// Back to a running screen at the outputs' rates, with capture supported.
void ResetScreen();

// The next `count` TryGetNextFrame calls fail with `code`.
void FailNextFrameAcquisitions(unsigned count, HRESULT code);

// What GraphicsCaptureSession::IsSupported answers (true unless set).
void SetCaptureSupported(bool supported);

struct CaptureLiveObjects {
  std::int64_t items = 0;
  std::int64_t pools = 0;
  std::int64_t sessions = 0;
  std::int64_t frames = 0;
  friend bool operator==(const CaptureLiveObjects&, const CaptureLiveObjects&) = default;
  friend std::ostream& operator<<(std::ostream& out, const CaptureLiveObjects& live);
};

// Capture objects that have not been destroyed yet, for leak checks.
CaptureLiveObjects CountLiveCaptureObjects();

// Frames the screen has put into pools since the process started (dropped ones included).
std::uint64_t CapturedFramesProduced();

// The picture a session shows at its `number`-th tick (from 1), as a pool of that format and size holds it:
// rows tightly packed, as ReadTexturePixels (platform/sim/d3d11_control.h) gives them.
std::vector<std::uint8_t> ScreenPicture(std::uint64_t number, DXGI_FORMAT format, UINT width, UINT height);

}  // namespace winsim
