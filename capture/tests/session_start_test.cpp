// Starting a capture session on scripted machines, with the capture thread and the encoder replaced so
// that the session's own steps show: which adapter and output it picks, the display step, the backend
// and the encoder retry, and how its threads end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/d3d11.h>
#include <platform/sim/call_script.h>
#include <platform/sim/d3d11_control.h>
#include <platform/sim/win32_control.h>
#include <platform/sim/winrt_control.h>
#include <platform/sim/world.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/system_error.h"
#include "refused_threads.h"
#include "scripted_encoder.h"
#include "test_support/log_capture.h"
#include "test_support/scoped_env.h"
#include "windows/session/capture_session.h"
#include "windows/session/encoder_retry.h"
#include "windows/session/session_services.h"
#include "windows_encoder/backend_choice.h"
#include "windows_encoder/encoder_factory.h"

namespace quorv::capture {
namespace {

using Microsoft::WRL::ComPtr;
using ::testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::ScopedEnv;

// Two adapters. The second drives an HDR-capable monitor and, left of it, one that is switched off.
constexpr const char* kTwoAdapters = R"({
  "adapters": [
    {"description": "First adapter", "vendor_id": 32902, "device_id": 1, "luid_low": 100, "luid_high": 0,
     "outputs": [
       {"device_name": "\\\\.\\DISPLAY1", "desktop": [0, 0, 1920, 1080], "refresh_hz": 60,
        "hdr_supported": false, "hdr_enabled": false, "primary": true}]},
    {"description": "Second adapter", "vendor_id": 4318, "device_id": 2, "luid_low": 200, "luid_high": 0,
     "outputs": [
       {"device_name": "\\\\.\\DISPLAY2", "desktop": [1920, 0, 3840, 1080], "refresh_hz": 60,
        "hdr_supported": false, "hdr_enabled": false, "primary": false, "active": false},
       {"device_name": "\\\\.\\DISPLAY3", "desktop": [3840, 0, 6400, 1440], "refresh_hz": 120,
        "hdr_supported": true, "hdr_enabled": true, "primary": false}]}
  ],
  "windows": [
    {"title": "Editor", "rect": [4000, 100, 5000, 900], "visible": true},
    {"title": "Switched off", "rect": [2000, 100, 2800, 900], "visible": true},
    {"title": "Far away", "rect": [-9000, -9000, -8000, -8000], "visible": true},
    {"title": "Program Manager", "rect": [0, 0, 1920, 1080], "visible": true}
  ],
  "console_session": 1
})";

winsim::World two_adapters() {
  auto world = winsim::ParseWorld(kTwoAdapters);
  EXPECT_TRUE(world.has_value()) << world.error();
  return *world;
}

std::uint32_t adapter_luid_low(ID3D11Device* device) {
  ComPtr<IDXGIDevice> dxgi;
  ComPtr<IDXGIAdapter> adapter;
  ComPtr<IDXGIAdapter1> adapter1;
  DXGI_ADAPTER_DESC1 desc{};
  if (FAILED(device->QueryInterface(IID_PPV_ARGS(dxgi.ReleaseAndGetAddressOf()))) ||
      FAILED(dxgi->GetAdapter(adapter.ReleaseAndGetAddressOf())) ||
      FAILED(adapter->QueryInterface(IID_PPV_ARGS(adapter1.ReleaseAndGetAddressOf()))) ||
      FAILED(adapter1->GetDesc1(&desc))) {
    ADD_FAILURE() << "the session device has no adapter";
    return 0;
  }
  return desc.AdapterLuid.LowPart;
}

std::optional<std::uint32_t> hresult_of(const Error& error) {
  const auto code = error.find_code(CodeKind::HResult);
  return code ? std::optional(code->value) : std::nullopt;
}

// What the replaced capture thread was given.
struct CaptureCall {
  std::uint32_t luid_low = 0;
  UINT output_index = 0;
  bool hdr = false;
  std::uint32_t frame_rate_num = 0;
};

class SessionStart : public ::testing::Test {
 protected:
  void SetUp() override {
    winsim::ClearCallScripts();
    winsim::SetWorld(two_adapters());
    // A failed start leaves this thread running, unjoined, past the end of the test: it holds only what it
    // shares with the test and ends, as the real one does, when it finds the video channel closed.
    services_.graphics_capture = [capture =
                                      capture_](VideoCaptureInputs inputs) -> std::expected<void, Error> {
      capture->calls.set_value(CaptureCall{adapter_luid_low(inputs.device.Get()), inputs.output_index,
                                           inputs.hdr, inputs.frame_rate_num});
      inputs.start_barrier->arrive_and_wait();
      while (inputs.running->load()) {
        auto refused = inputs.frames.try_send(CapturedFrame{});
        if (refused && refused->status == TrySendStatus::Closed) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return capture->result;
    };
    services_.desktop_duplication = services_.graphics_capture;
    services_.create_encoder =
        [this](encode::EncoderBackend backend, const encode::EncoderConfig& config,
               ID3D11Device*) -> std::expected<std::unique_ptr<encode::VideoEncoder>, encode::EncoderError> {
      backends_.push_back(backend);
      encoder_config_ = config;
      return std::make_unique<testing::ScriptedEncoder>();
    };
    services_.encode = [](EncodeLoopInputs inputs) -> std::expected<void, Error> {
      while (inputs.running->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return {};
    };
  }
  void TearDown() override { winsim::ClearCallScripts(); }

  std::expected<std::shared_ptr<CaptureSession>, Error> start(const char* title, bool exact = false,
                                                              bool hdr = false, VideoSink sink = {}) {
    auto [commands, receiver] = make_unbounded_channel<encode::EncoderControl>();
    CaptureSessionConfig config{
        .control = ControlReceiver{std::move(receiver), std::make_shared<ControlState>()},
        .video_sink = std::move(sink)};
    config.hdr = hdr;
    config.frame_rate_num = 30;
    return start_capture_session(std::move(config), CaptureTarget{title, exact}, services_);
  }

  // Starts, waits for the capture thread to report what it was given, and stops.
  CaptureCall start_and_stop(const char* title, bool exact = false, bool hdr = false) {
    auto session = start(title, exact, hdr);
    EXPECT_TRUE(session.has_value()) << session.error().chain();
    if (!session) return {};
    const CaptureCall call = capture_->calls.get_future().get();
    EXPECT_TRUE((*session)->stop().has_value());
    return call;
  }

  SessionServices services_;
  struct FakeCapture {
    std::promise<CaptureCall> calls;
    std::expected<void, Error> result;
  };
  std::shared_ptr<FakeCapture> capture_ = std::make_shared<FakeCapture>();
  std::vector<encode::EncoderBackend> backends_;
  encode::EncoderConfig encoder_config_;
};

TEST_F(SessionStart, PicksTheAdapterAndOutputThatShowTheTarget) {
  const CaptureCall call = start_and_stop("Editor");
  EXPECT_EQ(call.luid_low, 200u);
  EXPECT_EQ(call.output_index, 1u);
  EXPECT_EQ(call.frame_rate_num, 30u);
}

TEST_F(SessionStart, TheDesktopTitleMeansThePrimaryMonitor) {
  const CaptureCall call = start_and_stop("Program Manager", /*exact=*/true);
  EXPECT_EQ(call.luid_low, 100u);
  EXPECT_EQ(call.output_index, 0u);
}

TEST_F(SessionStart, WithoutAMatchingOutputUsesTheDefaultAdapterAndOutputZero) {
  // Windows' nearest monitor would match; without one, only the centre could, and it lies off every screen.
  winsim::FailCall("MonitorFromWindow", ERROR_INVALID_WINDOW_HANDLE);
  const CaptureCall call = start_and_stop("Far away");
  EXPECT_EQ(call.luid_low, 100u);
  EXPECT_EQ(call.output_index, 0u);
}

// One adapter with two monitors; the window is on the second.
constexpr const char* kOneAdapterTwoMonitors = R"({
  "adapters": [
    {"description": "Only adapter", "vendor_id": 32902, "device_id": 1, "luid_low": 300, "luid_high": 0,
     "outputs": [
       {"device_name": "\\\\.\\DISPLAY1", "desktop": [0, 0, 1920, 1080], "refresh_hz": 60,
        "hdr_supported": false, "hdr_enabled": false, "primary": true},
       {"device_name": "\\\\.\\DISPLAY2", "desktop": [1920, 0, 3840, 1080], "refresh_hz": 60,
        "hdr_supported": false, "hdr_enabled": false, "primary": false}]}
  ],
  "windows": [
    {"title": "Right", "rect": [2000, 100, 2800, 900], "visible": true},
    {"title": "Program Manager", "rect": [0, 0, 1920, 1080], "visible": true}
  ],
  "console_session": 1
})";

// When the adapter that shows the target cannot make a device, the default adapter's device captures the
// same monitor where that adapter drives it too, and its first output where not: the matched index would
// name another monitor there, or none.
TEST_F(SessionStart, AnAdapterThatCannotMakeADeviceFallsBackToTheDefaultAndFindsTheMonitorThere) {
  struct Case {
    const char* world;
    const char* title;
    std::uint32_t luid_low;
    UINT output_index;
    const char* logged;
  };
  const Case cases[] = {
      {kTwoAdapters, "Editor", 100, 0, "which does not drive the target's monitor: capturing its output 0"},
      {kOneAdapterTwoMonitors, "Right", 300, 1, "whose output 1 shows the same monitor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto world = winsim::ParseWorld(c.world);
    ASSERT_TRUE(world.has_value()) << world.error();
    winsim::SetWorld(*world);
    capture_->calls = {};
    LogCapture log;
    winsim::FailCall("D3D11CreateDevice", static_cast<std::uint32_t>(DXGI_ERROR_UNSUPPORTED));
    winsim::StartRecordingCalls();
    const CaptureCall call = start_and_stop(c.title);
    winsim::StopRecordingCalls();
    EXPECT_EQ(winsim::RecordedCalls("D3D11CreateDevice").size(), 2u);
    EXPECT_EQ(call.luid_low, c.luid_low);
    EXPECT_EQ(call.output_index, c.output_index);
    EXPECT_EQ(log.count(c.logged), 1u) << log.text();
  }
}

TEST_F(SessionStart, NoDeviceAtAllFailsWithTheDeviceCreationResult) {
  // Both the chosen adapter and the default one.
  winsim::FailCall("D3D11CreateDevice", static_cast<std::uint32_t>(DXGI_ERROR_UNSUPPORTED));
  winsim::FailCall("D3D11CreateDevice", static_cast<std::uint32_t>(DXGI_ERROR_UNSUPPORTED));
  const auto session = start("Editor");
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(hresult_of(session.error()), static_cast<std::uint32_t>(DXGI_ERROR_UNSUPPORTED));
}

TEST_F(SessionStart, TheDisplayFollowsTheSessionsHdrFlagAndStaysSo) {
  LogCapture log;
  start_and_stop("Editor", false, /*hdr=*/false);
  EXPECT_EQ(winsim::DisplayHdrEnabled("\\\\.\\DISPLAY3"), false) << "an SDR session switches HDR off";
  EXPECT_EQ(log.count("HDR=false"), 1u);
  capture_->calls = {};
  const CaptureCall call = start_and_stop("Editor", false, /*hdr=*/true);
  EXPECT_TRUE(call.hdr);
  EXPECT_EQ(winsim::DisplayHdrEnabled("\\\\.\\DISPLAY3"), true) << "an HDR session switches it on";
  EXPECT_EQ(log.count("HDR=true"), 1u);
}

TEST_F(SessionStart, ADisplayOutsideTheActiveTopologyEndsTheStart) {
  // A switched-off monitor is no window's monitor; only the window's centre leads to its output.
  winsim::FailCall("MonitorFromWindow", ERROR_INVALID_WINDOW_HANDLE);
  const auto session = start("Switched off");
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(hresult_of(session.error()), static_cast<std::uint32_t>(E_FAIL));
  EXPECT_EQ(session.error().message(),
            "Failed to start the recording process, reason: display is not in the active topology");
}

TEST_F(SessionStart, NoWindowWithTheTitleEndsTheStart) {
  const auto session = start("Nothing like this");
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(hresult_of(session.error()), static_cast<std::uint32_t>(E_FAIL));
  EXPECT_EQ(session.error().message(), "Failed to start the recording process, reason: No window found");
}

TEST_F(SessionStart, TheBackendComesFromTheOverrideOrTheAdaptersVendor) {
  {
    ScopedEnv unset(std::string(kEncoderVariable), nullptr);
    start_and_stop("Editor");
  }
  capture_->calls = {};
  {
    ScopedEnv software(std::string(kEncoderVariable), " Software ");
    start_and_stop("Editor");
  }
  EXPECT_EQ(backends_, (std::vector{encode::EncoderBackend::Nvenc, encode::EncoderBackend::Software}));
  EXPECT_EQ(encoder_config_.frame_rate_num, 30u);
  EXPECT_EQ(encoder_config_.frame_rate_den, 1u);
}

TEST_F(SessionStart, AnInvalidOverrideEndsTheStartShowingTheValueAsSet) {
  ScopedEnv invalid(std::string(kEncoderVariable), " nvenc2");
  const auto session = start("Editor");
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(hresult_of(session.error()), static_cast<std::uint32_t>(E_FAIL));
  EXPECT_EQ(
      session.error().message(),
      "Failed to start the recording process, reason: Invalid QUORV_WINDOWS_ENCODER=' nvenc2', expected "
      "auto|nvenc|intel-vpl|amd-amf|hardware-mft|software");
}

TEST_F(SessionStart, AnEncoderThatNeverComesEndsTheStartAfterTheRetryWindow) {
  ScopedEnv timeout(std::string(kRetryTimeoutVariable), "0");
  ScopedEnv backend(std::string(kEncoderVariable), nullptr);
  services_.create_encoder = capture::create_encoder;
  const auto session = start("Program Manager", true);
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(hresult_of(session.error()), static_cast<std::uint32_t>(E_FAIL));
  // The primary monitor's adapter is Intel's.
  EXPECT_EQ(
      session.error().message(),
      "Failed to start the recording process, reason: failed to create streaming IntelVpl encoder after "
      "1 attempts over ~1ms (d3d_device=true): encoder backend IntelVpl is unavailable: the IntelVpl backend "
      "is not in this build");
}

TEST_F(SessionStart, RaisesTheGpuPriorityOfTheSharedDevice) {
  ComPtr<ID3D11Device> device;
  services_.graphics_capture = [&](VideoCaptureInputs inputs) -> std::expected<void, Error> {
    device = inputs.device;
    while (inputs.running->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
  };
  auto session = start("Editor");
  ASSERT_TRUE(session.has_value()) << session.error().chain();
  ASSERT_TRUE((*session)->stop().has_value());
  ASSERT_TRUE(device);
  EXPECT_EQ(winsim::GpuThreadPriorityOf(device.Get()), 7);
  EXPECT_EQ(winsim::ProcessSchedulingPriorityClass(), D3DKMT_SCHEDULINGPRIORITYCLASS_HIGH);
  ComPtr<ID3D10Multithread> multithread;
  ASSERT_EQ(device->QueryInterface(IID_PPV_ARGS(multithread.ReleaseAndGetAddressOf())), S_OK);
  EXPECT_TRUE(multithread->GetMultithreadProtected());
}

// Both lines carry the whole chain, down to the system's text and code.
TEST_F(SessionStart, ACaptureThreadErrorIsLoggedTwiceWithItsCausesAndStopStillSucceeds) {
  LogCapture log;
  capture_->result = std::unexpected(hresult_error(E_ACCESSDENIED).context("StartCapture failed"));
  const std::string chain =
      "StartCapture failed: " + system_message(static_cast<DWORD>(E_ACCESSDENIED)) + " (0x80070005)";
  start_and_stop("Editor");
  EXPECT_EQ(log.count("Video capture thread failed: " + chain), 1u) << log.text();
  EXPECT_EQ(log.count("capture thread failed: " + chain), 2u);
}

// The system refusing the session a thread fails the start with the reason, instead of an exception
// leaving the capture library.
TEST_F(SessionStart, ARefusedThreadIsAStartFailure) {
  // A capture thread that ends at once: after a failed start nothing stops it.
  services_.graphics_capture = [](VideoCaptureInputs) -> std::expected<void, Error> { return {}; };
  for (const auto& [thread, allowed] : {std::pair{"video capture", 0}, std::pair{"encode", 1}}) {
    SCOPED_TRACE(thread);
    const auto session = [&] {
      const quorv::testing::ThreadRefusal refusal(allowed);
      return start("Editor");
    }();
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error().chain(), std::string("Failed to start the recording process, reason: failed to "
                                                   "start the ") +
                                           thread + " thread: " + std::generic_category().message(EAGAIN) +
                                           " (0x80004005)");
  }
}

// The helper's own threads: the stand-in screen captured by the WGC thread, encoded by the encode loop.
TEST_F(SessionStart, CapturedPicturesReachTheVideoSinkWithTheirSyntheticTimes) {
  auto record = std::make_shared<testing::ScriptedEncoder::Record>();
  services_ = SessionServices::real();
  services_.create_encoder =
      [record](encode::EncoderBackend, const encode::EncoderConfig&,
               ID3D11Device*) -> std::expected<std::unique_ptr<encode::VideoEncoder>, encode::EncoderError> {
    return std::make_unique<testing::ScriptedEncoder>(record);
  };
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::uint64_t> pts;
  auto session = start("Program Manager", true, false, [&](encode::EncodedFrame frame) {
    std::lock_guard lock(mutex);
    pts.push_back(frame.pts_us);
    arrived.notify_all();
  });
  ASSERT_TRUE(session.has_value()) << session.error().chain();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return pts.size() >= 3; }));
  }
  ASSERT_TRUE((*session)->stop().has_value());
  EXPECT_EQ(record->count("flush"), 1u) << "the encode loop flushes once the session stops";
  EXPECT_EQ(winsim::CountLiveCaptureObjects(), winsim::CaptureLiveObjects{})
      << "the capture thread cleaned up";

  // At 30 frames a second the n-th frame sent is stamped n x 333333 (100 ns); the loop may skip some.
  std::set<std::uint64_t> slots;
  for (std::uint64_t n = 0; n < 100000; ++n)
    slots.insert(encode::pts_us_from_100ns(static_cast<std::int64_t>(n * 10000000 / 30)));
  EXPECT_EQ(pts.front(), 0u);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    EXPECT_TRUE(slots.contains(pts[i])) << pts[i];
    if (i > 0) {
      EXPECT_GT(pts[i], pts[i - 1]);
    }
  }
}

}  // namespace
}  // namespace quorv::capture
