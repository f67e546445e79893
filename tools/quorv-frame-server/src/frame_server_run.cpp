#include "frame_server_run.h"

#include <platform/com.h>
#include <platform/mf.h>
#include <platform/win32.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "camera_library.h"
#include "com_call.h"
#include "media_events.h"
#include "media_type_list.h"
#include "sample_pictures.h"
#include "sample_spacing.h"

namespace quorv::frame_server {
namespace {

using Microsoft::WRL::ComPtr;
using Clock = std::chrono::steady_clock;

// How long the source has to answer Stop with its stop events.
constexpr std::chrono::seconds kStopAnswerTime{5};
// A poll that finds no event sleeps this long before the next look.
constexpr DWORD kPollPauseMs = 2;

void print_line(std::FILE* out, const std::string& line) {
  std::fputs((line + "\n").c_str(), out);
  std::fflush(out);
}

// Balances a successful CoInitializeEx or MFStartup.
template <void (*Undo)()>
class Undoes {
 public:
  Undoes() = default;
  Undoes(const Undoes&) = delete;
  Undoes& operator=(const Undoes&) = delete;
  ~Undoes() { Undo(); }
};
void co_uninitialize() {
  CoUninitialize();
}
void mf_shutdown() {
  MFShutdown();
}

// The stream descriptor of stream 0 and its media type handler, from the source's presentation
// descriptor.
struct StreamChoice {
  ComPtr<IMFPresentationDescriptor> presentation;
  ComPtr<IMFStreamDescriptor> stream;
  ComPtr<IMFMediaTypeHandler> handler;
};

std::expected<StreamChoice, Error> first_stream(IMFMediaSource* source) {
  StreamChoice choice;
  BOOL selected = FALSE;
  if (auto made =
          check_com(source->CreatePresentationDescriptor(choice.presentation.ReleaseAndGetAddressOf()),
                    "IMFMediaSource::CreatePresentationDescriptor");
      !made) {
    return std::unexpected(std::move(made.error()));
  }
  if (auto got = check_com(choice.presentation->GetStreamDescriptorByIndex(
                               0, &selected, choice.stream.ReleaseAndGetAddressOf()),
                           "IMFPresentationDescriptor::GetStreamDescriptorByIndex");
      !got) {
    return std::unexpected(std::move(got.error()));
  }
  if (auto got = check_com(choice.stream->GetMediaTypeHandler(choice.handler.ReleaseAndGetAddressOf()),
                           "IMFStreamDescriptor::GetMediaTypeHandler");
      !got) {
    return std::unexpected(std::move(got.error()));
  }
  return choice;
}

// The value an event carries as the interface asked for; `what` names it in the error.
template <class Interface>
std::expected<ComPtr<Interface>, Error> event_object(IMFMediaEvent* event, const char* what) {
  PROPVARIANT value;
  PropVariantInit(&value);
  ComPtr<Interface> object;
  auto got = check_com(event->GetValue(&value), "IMFMediaEvent::GetValue");
  if (got && (value.vt != VT_UNKNOWN || value.punkVal == nullptr))
    got = std::unexpected(Error(std::string(what) + " carries no object"));
  if (got)
    got = check_com(value.punkVal->QueryInterface(IID_PPV_ARGS(object.ReleaseAndGetAddressOf())),
                    std::string("QueryInterface on what ") + what + " carries");
  PropVariantClear(&value);
  if (!got) return std::unexpected(std::move(got.error()));
  return object;
}

// The started source and its stream, as the frame server drives them: it prints every event (a sample's
// with its sample time), keeps `requests` samples requested and hands every sample to `pictures`.
class Session {
 public:
  // With `max_samples`, no more requests go out than that many, so that no more samples than that arrive.
  Session(IMFMediaSource* source, std::uint32_t requests, std::optional<std::uint64_t> max_samples,
          SamplePictures& pictures, std::FILE* out)
      : source_(source), requests_(requests), max_samples_(max_samples), pictures_(pictures), out_(out) {}

  // Takes every event queued now from the source, then from the stream. True when there was one.
  std::expected<bool, Error> take_events() {
    auto from_source = take_source_event();
    if (!from_source || *from_source) return from_source;
    return take_stream_event();
  }

  std::uint64_t samples() const { return samples_; }
  const SampleSpacing& spacing() const { return spacing_; }
  bool stopped() const { return source_stopped_ && (!stream_ || stream_stopped_); }

 private:
  std::expected<bool, Error> take_source_event() {
    auto event = poll_event(source_, "IMFMediaSource");
    if (!event) return std::unexpected(std::move(event.error()));
    if (!*event) return false;
    const MediaEventType type = print_event("source", event->Get());
    if (type == MESourceStopped) source_stopped_ = true;
    if (type == MENewStream) {
      if (auto taken = take_new_stream(event->Get()); !taken)
        return std::unexpected(std::move(taken.error()));
    }
    return true;
  }

  std::expected<bool, Error> take_stream_event() {
    if (!stream_) return false;
    auto event = poll_event(stream_.Get(), "IMFMediaStream");
    if (!event) return std::unexpected(std::move(event.error()));
    if (!*event) return false;
    MediaEventType type = MEUnknown;
    (*event)->GetType(&type);
    std::string detail;
    if (type == MEMediaSample) {
      auto time = take_sample(event->Get());
      if (!time) return std::unexpected(std::move(time.error()));
      detail = " time " + std::to_string(*time);
    }
    print_event("stream", event->Get(), detail);
    if (type == MEStreamStopped) stream_stopped_ = true;
    if (type == MEMediaSample) {
      ++samples_;
      // One answered, one more asked for, so that the stream always has the same number to answer.
      if (auto asked = request_samples(1); !asked) return std::unexpected(std::move(asked.error()));
    }
    return true;
  }

  MediaEventType print_event(const char* origin, IMFMediaEvent* event, const std::string& detail = {}) {
    MediaEventType type = MEUnknown;
    HRESULT status = S_OK;
    event->GetType(&type);
    event->GetStatus(&status);
    print_line(out_, std::string(origin) + " " + event_name(type) + " " + status_text(status) + detail);
    return type;
  }

  // The sample an MEMediaSample carries goes to the pictures; its sample time is returned.
  std::expected<LONGLONG, Error> take_sample(IMFMediaEvent* event) {
    auto sample = event_object<IMFSample>(event, "MEMediaSample");
    if (!sample) return std::unexpected(std::move(sample.error()));
    LONGLONG time = 0;
    if (auto got = check_com((*sample)->GetSampleTime(&time), "IMFSample::GetSampleTime"); !got)
      return std::unexpected(std::move(got.error()));
    spacing_.add(time);
    if (auto kept = pictures_.add(sample->Get()); !kept) return std::unexpected(std::move(kept.error()));
    return time;
  }

  // MENewStream carries the stream the source started, which the frame server reads from here on.
  std::expected<void, Error> take_new_stream(IMFMediaEvent* event) {
    auto stream = event_object<IMFMediaStream2>(event, "MENewStream");
    if (!stream) return std::unexpected(std::move(stream.error()));
    stream_ = std::move(*stream);
    stream_stopped_ = false;
    return request_samples(requests_);
  }

  std::expected<void, Error> request_samples(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count && (!max_samples_ || requested_ < *max_samples_); ++i) {
      if (auto asked = check_com(stream_->RequestSample(nullptr), "IMFMediaStream::RequestSample"); !asked)
        return asked;
      ++requested_;
    }
    return {};
  }

  IMFMediaSource* source_;
  const std::uint32_t requests_;
  const std::optional<std::uint64_t> max_samples_;
  std::uint64_t requested_ = 0;
  SamplePictures& pictures_;
  std::FILE* out_;
  SampleSpacing spacing_;
  ComPtr<IMFMediaStream2> stream_;
  std::uint64_t samples_ = 0;
  bool source_stopped_ = false;
  bool stream_stopped_ = false;
};

// Takes events until `done` says so or the deadline passes; false when the deadline came first.
template <class Done>
std::expected<bool, Error> take_events_until(Session& session, Clock::time_point deadline, Done done) {
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    auto taken = session.take_events();
    if (!taken) return std::unexpected(std::move(taken.error()));
    if (!*taken) Sleep(kPollPauseMs);
  }
  return true;
}

std::expected<void, Error> stream_from(IMFMediaSource* source, const StreamChoice& choice,
                                       const FrameServerOptions& options, const MediaTypeDescription& type,
                                       std::FILE* out) {
  auto pictures = SamplePictures::open(options, type);
  if (!pictures) return std::unexpected(std::move(pictures.error()));
  PROPVARIANT start_position;
  PropVariantInit(&start_position);
  if (auto started = check_com(source->Start(choice.presentation.Get(), &GUID_NULL, &start_position),
                               "IMFMediaSource::Start");
      !started) {
    return started;
  }
  Session session(source, options.requests, options.max_frames, *pictures, out);
  const auto run_until = Clock::now() + std::chrono::seconds(options.duration_seconds);
  auto ran = take_events_until(
      session, run_until, [&] { return options.max_frames && session.samples() >= *options.max_frames; });
  if (!ran) return std::unexpected(std::move(ran.error()));

  if (auto stopped = check_com(source->Stop(), "IMFMediaSource::Stop"); !stopped) return stopped;
  auto answered =
      take_events_until(session, Clock::now() + kStopAnswerTime, [&] { return session.stopped(); });
  if (!answered) return std::unexpected(std::move(answered.error()));
  if (!*answered) return std::unexpected(Error("the source did not report its stop within 5 s"));
  print_line(out, "samples " + std::to_string(session.samples()));
  if (const auto spacing = session.spacing().summary()) print_line(out, *spacing);
  return pictures->finish();
}

std::expected<void, Error> serve(const CameraLibrary& library, const FrameServerOptions& options,
                                 std::FILE* out) {
  auto source = library.create_source();
  if (!source) return std::unexpected(std::move(source.error()));
  auto choice = first_stream(source->Get());
  if (!choice) return std::unexpected(std::move(choice.error()));
  auto types = describe_media_types(choice->handler.Get());
  if (!types) return std::unexpected(std::move(types.error()));
  if (options.list) {
    for (const auto& type : *types) print_line(out, media_type_line(type));
  }

  std::expected<void, Error> streamed;
  if (options.starts()) {
    const auto index =
        options.format ? choose_media_type(*types, *options.format) : std::expected<DWORD, Error>(0);
    if (!index) return std::unexpected(std::move(index.error()));
    ComPtr<IMFMediaType> type;
    streamed = check_com(choice->handler->GetMediaTypeByIndex(*index, type.ReleaseAndGetAddressOf()),
                         "IMFMediaTypeHandler::GetMediaTypeByIndex");
    if (streamed)
      streamed = check_com(choice->handler->SetCurrentMediaType(type.Get()),
                           "IMFMediaTypeHandler::SetCurrentMediaType");
    if (streamed) {
      print_line(out, "start " + media_type_line((*types)[*index]));
      streamed = stream_from(source->Get(), *choice, options, (*types)[*index], out);
    }
  }
  // Shut down whatever happened before, so that the source lets its resources go.
  auto shut_down = check_com((*source)->Shutdown(), "IMFMediaSource::Shutdown");
  if (!streamed) return streamed;
  return shut_down;
}

}  // namespace

std::expected<void, Error> run_frame_server(const FrameServerOptions& options, std::FILE* out) {
  if (auto joined = check_com(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "CoInitializeEx"); !joined)
    return joined;
  const Undoes<co_uninitialize> leave_apartment;
  if (auto started = check_com(MFStartup(MF_VERSION), "MFStartup"); !started) return started;
  const Undoes<mf_shutdown> stop_media_foundation;

  std::string path;
  if (options.library_path) {
    path = *options.library_path;
  } else {
    auto beside = default_camera_library_path();
    if (!beside) return std::unexpected(std::move(beside.error()));
    path = std::move(*beside);
  }
  auto library = CameraLibrary::load(path);
  if (!library) return std::unexpected(std::move(library.error()));
  // Every object of the library is gone when serve returns, before the library may be unloaded.
  return serve(*library, options, out);
}

}  // namespace quorv::frame_server
