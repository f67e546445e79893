#include "wgc_ipc/recorder.h"

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/logging.h"
#include "wgc_ipc/control_message.h"
#include "wgc_ipc/pipe_io.h"

namespace quorv::wgc_ipc {
namespace {

spdlog::logger& log() {
  return logging::logger("quorv_capture::wgc_ipc");
}

// The system refused to start one of the recorder's two threads, without which it cannot run: a start
// failure, reported as one.
Error thread_refused(const char* thread, const std::system_error& refused) {
  return Error(std::string("WGC helper recorder start failed: failed to start the ") + thread +
               " thread: " + refused.code().message());
}

encode::VideoCodec video_codec_of(Codec codec) {
  // Codec and VideoCodec share the numbers of the three video codecs.
  return static_cast<encode::VideoCodec>(static_cast<std::uint8_t>(codec));
}

// Reads control packets until the host closes the pipe, then stops the session. Never joined.
void read_controls(OwnedHandle control_pipe, capture::ControlHandle control,
                   std::shared_ptr<capture::CaptureSession> session) {
  std::expected<void, Error> outcome;
  while (true) {
    auto packet = read_packet(control_pipe.get());
    if (!packet) {
      outcome = std::unexpected(std::move(packet.error()));
      break;
    }
    if (!*packet) break;
    auto message = decode_control_message(**packet);
    if (!message) {
      outcome = std::unexpected(std::move(message.error()));
      break;
    }
    if (const auto* interval = std::get_if<encode::SetFrameInterval>(&*message)) {
      control.state->set_frame_interval(interval->interval);
    }
    // The encode loop has ended when nobody receives any more; there is nothing left to steer.
    if (control.commands.send(std::move(*message))) break;
  }
  { auto released = std::move(control); }
  control_pipe.reset();
  if (!outcome) log().warn("WGC helper control reader stopped: {}", outcome.error().chain());
  if (auto stopped = session->stop(); !stopped)
    log().warn("WGC helper capture stop failed: {}", stopped.error().message());
}

}  // namespace

capture::CaptureSessionConfig session_config_from(const HelperOptions& options,
                                                  capture::ControlReceiver control,
                                                  capture::VideoSink video_sink) {
  return capture::CaptureSessionConfig{
      .profile = options.profile_override(),
      .system_audio = false,
      .microphone = false,
      .control = std::move(control),
      .video_sink = std::move(video_sink),
      .frame_rate_num = std::max<std::uint32_t>(options.fps, 1),
      .frame_rate_den = 1,
      .width = std::max<std::uint32_t>(options.width, 1),
      .height = std::max<std::uint32_t>(options.height, 1),
      .bitrate = options.bitrate_bps(),
      .qp = options.constant_qp(),
      .encoder_preset = options.encoder_preset,
      .hdr = options.hdr,
      .chroma_444 = options.chroma_444,
      .capture_cursor = false,
      .use_windows_graphics_capture = true,
      .codec = video_codec_of(options.codec),
  };
}

std::expected<void, Error> run_recorder(HelperOptions options, const capture::CaptureSessionStarter& start) {
  OwnedHandle control_pipe = std::move(options.control_read_handle);

  auto [frame_sender, frame_receiver] = make_bounded_channel<encode::EncodedFrame>(kFrameChannelCapacity);
  auto [control_sender, control_receiver] = make_unbounded_channel<encode::EncoderControl>();
  auto state = std::make_shared<capture::ControlState>();

  // The writer's outcome comes back through a future, so a fault escaping it is reported as such
  // instead of taking the process down from a thread.
  std::promise<std::expected<void, Error>> writer_outcome;
  auto writer_result = writer_outcome.get_future();
  std::thread writer;
  try {
    writer = std::thread([frames = std::move(frame_receiver), state,
                          frame_pipe = std::move(options.frame_write_handle),
                          outcome = std::move(writer_outcome)]() mutable {
      try {
        // The handle is closed within this statement, before anyone can see the outcome.
        auto written = write_frames(std::move(frames), std::move(state), std::move(frame_pipe));
        outcome.set_value(std::move(written));
      } catch (...) {
        outcome.set_exception(std::current_exception());
      }
    });
  } catch (const std::system_error& refused) {
    // The refused thread's function, and the frame handle it held, are gone; the control handle closes on
    // the way out.
    return std::unexpected(thread_refused("frame writer", refused));
  }

  auto config = session_config_from(options, capture::ControlReceiver{std::move(control_receiver), state},
                                    make_frame_sink(std::move(frame_sender)));
  auto session = start(std::move(config), capture::CaptureTarget{kDesktopWindowTitle, true});
  if (!session) {
    // The failed start dropped the frame sink, so the writer sees its channel close and ends by itself.
    writer.detach();
    return std::unexpected(Error("WGC helper recorder start failed: " + session.error().chain()));
  }

  try {
    std::thread(read_controls, std::move(control_pipe),
                capture::ControlHandle{std::move(control_sender), state}, *session)
        .detach();
  } catch (const std::system_error& refused) {
    // Without a reader nothing would ever stop the session: stop it here, so that the encode thread lets
    // go of the frame sink and the writer ends with what was queued.
    (void)(*session)->stop();
    session->reset();
    writer.join();
    return std::unexpected(thread_refused("control reader", refused));
  }
  log().info("WGC helper recorder started");

  writer.join();
  std::expected<void, Error> result;
  try {
    result = writer_result.get();
  } catch (...) {
    return std::unexpected(Error("WGC helper frame writer thread panicked"));
  }
  // The control reader may have stopped the session already; a second stop has no effect.
  (void)(*session)->stop();
  session->reset();
  return result;
}

}  // namespace quorv::wgc_ipc
