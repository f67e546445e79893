#include "windows/session/capture_session.h"

#include <platform/com.h>
#include <platform/d3d11.h>
#include <platform/win32.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "common/environment.h"
#include "common/logging.h"
#include "common/system_error.h"
#include "windows/capture/wgc/capture_objects.h"
#include "windows/capture/wgc/runtime_apartment.h"
#include "windows/capture/wgc/wgc_capture.h"
#include "windows/capture/window.h"
#include "windows/session/display_hdr.h"
#include "windows/session/display_selection.h"
#include "windows/session/encoder_retry.h"
#include "windows/session/session_services.h"
#include "windows/session/session_threads.h"
#include "windows_encoder/backend_choice.h"
#include "windows_encoder/encoder_factory.h"
#include "windows_encoder/gpu_priority.h"

namespace quorv::capture {
namespace {

using Microsoft::WRL::ComPtr;

spdlog::logger& log() {
  return logging::logger("quorv_capture::windows::session");
}

// The shell's desktop window carries this title; asking for it exactly means the whole monitor.
constexpr std::string_view kDesktopTitle = "Program Manager";

Error start_failure(const std::string& text) {
  return hresult_error(E_FAIL, RecorderError::start_failure(text).message());
}

std::expected<HWND, Error> target_window(const CaptureTarget& target) {
  if (target.exact_title && target.title == kDesktopTitle) return GetDesktopWindow();
  if (auto window = find_window_by_title(target.title, target.exact_title)) return *window;
  return std::unexpected(start_failure("No window found"));
}

// Capture, colour conversion and encoding use the device and its immediate context from their own threads.
std::expected<void, Error> enable_multithread_protection(ID3D11Device* device) {
  ComPtr<ID3D10Multithread> multithread;
  if (const HRESULT hr = device->QueryInterface(IID_PPV_ARGS(multithread.ReleaseAndGetAddressOf()));
      FAILED(hr)) {
    return std::unexpected(hresult_error(hr));
  }
  multithread->SetMultithreadProtected(TRUE);
  return {};
}

std::expected<encode::EncoderBackend, Error> choose_backend(ID3D11Device* device) {
  auto requested = parse_encoder_override(read_environment_variable(kEncoderVariable));
  if (!requested) return std::unexpected(start_failure(requested.error().text()));
  return resolve_encoder_backend(*requested, device);
}

encode::EncoderConfig encoder_config(const CaptureSessionConfig& config) {
  return encode::EncoderConfig{.gop_length = std::nullopt,
                               .profile = config.profile,
                               .width = config.width,
                               .height = config.height,
                               .frame_rate_num = std::max<std::uint32_t>(config.frame_rate_num, 1),
                               .frame_rate_den = std::max<std::uint32_t>(config.frame_rate_den, 1),
                               .bitrate = config.bitrate,
                               .qp = config.qp,
                               .preset = config.encoder_preset,
                               .hdr = config.hdr,
                               .yuv444 = config.chroma_444,
                               .codec = config.codec,
                               .input_format = 0};
}

// Asked from the starting thread, which may not have entered an apartment yet: it enters the
// multithreaded one for the check and leaves it again.
bool graphics_capture_supported() {
  const auto apartment = RuntimeApartment::enter();
  return apartment.has_value() && capture_supported();
}

// The system may refuse a new thread (std::system_error); the session then fails to start, as for any
// other step, rather than letting the exception leave the capture library.
template <class Body>
std::expected<SessionThread, Error> start_thread(const char* name, Body body) {
  try {
    return SessionThread::start(std::move(body));
  } catch (const std::system_error& refused) {
    return std::unexpected(
        start_failure(std::string("failed to start the ") + name + " thread: " + refused.code().message()));
  }
}

std::expected<SessionThread, Error> start_video_capture(const SessionServices::CaptureThread& run,
                                                        VideoCaptureInputs inputs) {
  return start_thread("video capture", [run, inputs = std::move(inputs)]() mutable -> ThreadResult {
    auto result = run(std::move(inputs));
    if (!result) log().error("Video capture thread failed: {}", result.error().chain());
    return result;
  });
}

}  // namespace

std::expected<std::shared_ptr<CaptureSession>, Error> start_capture_session(CaptureSessionConfig config,
                                                                            CaptureTarget target,
                                                                            const SessionServices& services) {
  const auto window = target_window(target);
  if (!window) return std::unexpected(window.error());
  // Threads started before a later step fails are released with the session, not joined: they end when
  // they find their channels closed, or with the process.
  auto session = std::make_shared<SessionThreads>();

  const auto display = find_display(*window);
  if (!display) return std::unexpected(display.error());
  const auto device = create_session_device(*display);
  if (!device) return std::unexpected(device.error());
  if (auto protection = enable_multithread_protection(device->device.Get()); !protection) {
    return std::unexpected(protection.error());
  }
  raise_encoder_gpu_priority(device->device.Get());
  const auto device_name = output_device_name(device->device.Get(), device->output_index);
  if (!device_name) return std::unexpected(device_name.error());
  // The monitor's HDR state follows the session, both ways; it is not restored when the session ends.
  if (auto hdr = set_display_hdr(*device_name, config.hdr); !hdr) {
    // A failed display call keeps its HRESULT; the step's own refusals are start failures.
    return std::unexpected(hdr.error().code() ? hdr.error() : start_failure(hdr.error().message()));
  }

  if (config.use_windows_graphics_capture && !graphics_capture_supported()) {
    log().warn(
        "Windows Graphics Capture support check returned false in this host session; attempting monitor "
        "capture anyway");
  }
  const auto backend = choose_backend(device->device.Get());
  if (!backend) return std::unexpected(backend.error());
  const encode::EncoderConfig encoding = encoder_config(config);

  if (config.system_audio || config.microphone) {
    return std::unexpected(start_failure("audio capture is not available in this build"));
  }
  auto [graphics_capture_frames, graphics_capture_receiver] = make_bounded_channel<CapturedFrame>(1);
  auto [duplication_frames, duplication_receiver] = make_unbounded_channel<CapturedFrame>();
  const bool graphics_capture = config.use_windows_graphics_capture;
  VideoCaptureInputs capture_inputs{
      .frames = graphics_capture ? std::move(graphics_capture_frames) : std::move(duplication_frames),
      .running = session->running(),
      .start_barrier = std::make_shared<StartBarrier>(1),
      .device = device->device,
      .output_index = device->output_index,
      .frame_rate_num = config.frame_rate_num,
      .frame_rate_den = config.frame_rate_den,
      .capture_cursor = config.capture_cursor,
      .hdr = config.hdr};
  auto video_capture = start_video_capture(
      graphics_capture ? services.graphics_capture : services.desktop_duplication, std::move(capture_inputs));
  if (!video_capture) return std::unexpected(video_capture.error());
  session->add(std::move(*video_capture));
  Receiver<CapturedFrame> frames =
      graphics_capture ? std::move(graphics_capture_receiver) : std::move(duplication_receiver);

  // The audio time base; audio capture threads, once there are any, stamp their chunks against it.
  LARGE_INTEGER audio_time_base{};
  static_cast<void>(QueryPerformanceCounter(&audio_time_base));

  auto encoder = create_encoder_with_retry(*backend, retry_policy_from_environment(), [&] {
    return services.create_encoder(*backend, encoding, device->device.Get());
  });
  if (!encoder) return std::unexpected(start_failure(encoder.error()));

  // Audio was refused above, so the encode loop runs with it disabled and never reads these channels.
  EncodeLoopInputs encode_inputs{.encoder = std::move(*encoder),
                                 .video_rx = std::move(frames),
                                 .system_audio_rx = make_unbounded_channel<AudioChunk>().second,
                                 .microphone_rx = make_unbounded_channel<AudioChunk>().second,
                                 .running = session->running(),
                                 .control = std::move(config.control),
                                 .audio = AudioOptions{},
                                 .video_sink = config.video_sink,
                                 .audio_sink = nullptr};
  auto encode_thread = start_thread(
      "encode", [run = services.encode, inputs = std::make_shared<EncodeLoopInputs>(
                                            std::move(encode_inputs))]() { return run(std::move(*inputs)); });
  if (!encode_thread) return std::unexpected(encode_thread.error());
  session->add(std::move(*encode_thread));
  return session;
}

std::expected<std::shared_ptr<CaptureSession>, Error> start_capture_session(CaptureSessionConfig config,
                                                                            CaptureTarget target) {
  return start_capture_session(std::move(config), std::move(target), SessionServices::real());
}

SessionServices SessionServices::real() {
  return SessionServices{
      .graphics_capture = [](VideoCaptureInputs inputs) { return run_wgc_capture(std::move(inputs)); },
      .desktop_duplication = [](VideoCaptureInputs) -> std::expected<void, Error> {
        return std::unexpected(
            hresult_error(E_NOTIMPL, "DXGI desktop duplication capture is not in this build"));
      },
      .create_encoder = capture::create_encoder,
      .encode = run_encode_loop};
}

}  // namespace quorv::capture
