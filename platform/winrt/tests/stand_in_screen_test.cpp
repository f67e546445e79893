// The stand-in screen: frames at its rate while it runs, none while it is paused, the newest kept when
// the consumer does not drain, and buffers that come back only with their frames.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "capture_test_support.h"
#include "platform/sim/d3d11_control.h"
#include "platform/sim/winrt_control.h"

namespace winrt_test {
namespace {

// Holds one device, pool and session per test. TearDown drops them in reverse order of creation so
// that none outlives CaptureTest::TearDown.
class Screen : public CaptureTest {
 protected:
  void TearDown() override {
    session_.Reset();
    pool_.Reset();
    device_.Reset();
    CaptureTest::TearDown();
  }

  // A session on the primary monitor, not started yet.
  void Open(DirectX::DirectXPixelFormat format, INT32 buffers) {
    device_ = CaptureDevice();
    pool_ = FramePool(device_.Get(), format, buffers, kPrimarySize);
    ASSERT_EQ(pool_->CreateCaptureSession(ItemFor(MonitorOf(0)).Get(), session_.ReleaseAndGetAddressOf()),
              S_OK);
  }

  // Stops the screen and lets a tick already under way finish, so that counts stay put afterwards.
  static void PauseAndSettle() {
    winsim::PauseScreen();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Makes a single TryGetNextFrame call that must succeed even when no frame waits, returning null
  // then. EXPECT_FALSE(Next()) therefore means that no frame is waiting.
  ComPtr<Capture::IDirect3D11CaptureFrame> Next() {
    ComPtr<Capture::IDirect3D11CaptureFrame> frame;
    EXPECT_EQ(pool_->TryGetNextFrame(frame.ReleaseAndGetAddressOf()), S_OK);
    return frame;
  }

  ComPtr<IDirect3DDevice> device_;
  ComPtr<Capture::IDirect3D11CaptureFramePool> pool_;
  ComPtr<Capture::IGraphicsCaptureSession> session_;
};

struct FormatCase {
  DirectX::DirectXPixelFormat format;
  DXGI_FORMAT texture_format;
};

class ScreenFormat : public Screen, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ScreenFormat, FramesAreTexturesOfThePoolWithChangingPictures) {
  const FormatCase& c = GetParam();
  Open(c.format, 2);
  // The pool must already be usable here, so this shows an unstarted session produces nothing.
  EXPECT_FALSE(Next()) << "nothing is captured before the session starts";
  ASSERT_EQ(session_->StartCapture(), S_OK);
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int i = 0; i < 2; ++i) {
    const auto frame = WaitForFrame(pool_.Get());
    ASSERT_TRUE(frame);
    const auto texture = TextureOf(frame.Get());
    ASSERT_TRUE(texture);
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    EXPECT_EQ(desc.Format, c.texture_format);
    EXPECT_EQ(desc.Width, static_cast<UINT>(kPrimarySize.Width));
    EXPECT_EQ(desc.Height, static_cast<UINT>(kPrimarySize.Height));
    pictures.push_back(winsim::ReadTexturePixels(texture.Get()));
  }
  // Differing pixels show that the second frame carries a new picture, not the first one again.
  EXPECT_NE(pictures[0], pictures[1]);
}

INSTANTIATE_TEST_SUITE_P(Formats, ScreenFormat,
                         ::testing::Values(FormatCase{DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized,
                                                      DXGI_FORMAT_B8G8R8A8_UNORM},
                                           FormatCase{DirectX::DirectXPixelFormat_R16G16B16A16Float,
                                                      DXGI_FORMAT_R16G16B16A16_FLOAT}));

TEST_F(Screen, PausedScreenGivesFramesOnlyWhenSteppedOrResumed) {
  Open(DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2);
  // The screen is paused before StartCapture, so the started session sees no tick at all, and the
  // produced count stays flat over the 50 ms wait.
  winsim::PauseScreen();
  const auto produced = winsim::CapturedFramesProduced();
  ASSERT_EQ(session_->StartCapture(), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Next());
  EXPECT_EQ(winsim::CapturedFramesProduced(), produced);
  // A test steps a paused screen by hand.
  winsim::AdvanceScreen();
  const auto stepped = Next();
  ASSERT_TRUE(stepped);
  // One step produces this session's first picture, so it must match picture number 1. The
  // following Next shows that a step produces only one frame.
  EXPECT_EQ(winsim::ReadTexturePixels(TextureOf(stepped.Get()).Get()),
            winsim::ScreenPicture(1, DXGI_FORMAT_B8G8R8A8_UNORM, kPrimarySize.Width, kPrimarySize.Height));
  EXPECT_FALSE(Next());
  winsim::ResumeScreen();
  EXPECT_TRUE(WaitForFrame(pool_.Get()));
}

TEST_F(Screen, UndrainedPoolKeepsTheNewestPicturesUpToItsBuffers) {
  constexpr INT32 kBuffers = 3;
  Open(DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, kBuffers);
  // At 1000 pictures per second the screen quickly outruns an undrained pool of three buffers.
  winsim::SetScreenRate(1000);
  const auto produced_before = winsim::CapturedFramesProduced();
  ASSERT_EQ(session_->StartCapture(), S_OK);
  ASSERT_TRUE(WaitForProduced(produced_before, 2 * kBuffers));
  PauseAndSettle();
  // This is the only session, so its pictures are numbered 1 to `shown`.
  const auto shown = winsim::CapturedFramesProduced() - produced_before;
  // Waiting for 2 * kBuffers pictures first keeps the start at 1 or more. For example, shown = 7
  // with 3 buffers expects pictures 5, 6 and 7 in that order, then nothing.
  for (std::uint64_t number = shown - kBuffers + 1; number <= shown; ++number) {
    const auto frame = Next();
    ASSERT_TRUE(frame) << "picture " << number;
    EXPECT_EQ(
        winsim::ReadTexturePixels(TextureOf(frame.Get()).Get()),
        winsim::ScreenPicture(number, DXGI_FORMAT_B8G8R8A8_UNORM, kPrimarySize.Width, kPrimarySize.Height))
        << "picture " << number << " of " << shown;
  }
  EXPECT_FALSE(Next());
}

TEST_F(Screen, HeldFramesKeepTheirBuffersFromTheScreen) {
  Open(DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2);
  winsim::SetScreenRate(1000);
  ASSERT_EQ(session_->StartCapture(), S_OK);
  auto first = WaitForFrame(pool_.Get());
  const auto second = WaitForFrame(pool_.Get());
  // Both of the pool's two buffers are now held by `first` and `second`.
  ASSERT_TRUE(first && second);
  PauseAndSettle();
  EXPECT_FALSE(Next());
  const auto produced = winsim::CapturedFramesProduced();
  winsim::ResumeScreen();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // While resumed with no free buffer, the screen produces nothing: no frame is queued and the
  // produced count does not move.
  EXPECT_FALSE(Next()) << "both buffers are held";
  EXPECT_EQ(winsim::CapturedFramesProduced(), produced);
  first.Reset();
  // Releasing `first` returns its buffer, so the screen can deliver again.
  EXPECT_TRUE(WaitForFrame(pool_.Get()));
}

TEST_F(Screen, ReleasedCaptureLeavesNoObjects) {
  const auto textures = winsim::CountLiveD3D11Objects().textures;
  Open(DirectX::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2);
  ASSERT_EQ(session_->StartCapture(), S_OK);
  auto frame = WaitForFrame(pool_.Get());
  ASSERT_TRUE(frame);
  EXPECT_EQ(winsim::CountLiveCaptureObjects(),
            (winsim::CaptureLiveObjects{.items = 0, .pools = 1, .sessions = 1, .frames = 1}));
  // The frame outlives its pool and session, as a consumer may hold it longer.
  session_.Reset();
  pool_.Reset();
  EXPECT_EQ(winsim::CountLiveCaptureObjects(), (winsim::CaptureLiveObjects{.frames = 1}));
  frame.Reset();
  device_.Reset();
  // Once the frame and device are gone, no capture objects remain, and the live texture count is
  // back to its value before Open.
  EXPECT_EQ(winsim::CountLiveCaptureObjects(), winsim::CaptureLiveObjects{});
  EXPECT_EQ(winsim::CountLiveD3D11Objects().textures, textures);
}

}  // namespace
}  // namespace winrt_test
