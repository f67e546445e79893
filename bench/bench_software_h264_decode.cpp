// The camera's software path, from an access unit read off the pipe to an NV12 sample handed to the frame
// server, next to OpenH264 decoding the same access units alone. Both decode the same 1280x720 stream in
// turn, one access unit each per iteration, so the ratio shows what the transform, its buffers and the
// delivery add to the decoding itself.

#include <benchmark/benchmark.h>
#include <platform/com.h>
#include <platform/mf.h>
#include <wels/codec_api.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "test_support/openh264_stream.h"
#include "windows_d3d11va_decoder/software_h264_decoder.h"
#include "windows_virtual_camera_source/stream_state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kUnits = 30;

class StreamSink final : public quorv::decode::PictureSink {
 public:
  explicit StreamSink(quorv::vcam::StreamState& stream) : stream_(stream) {}
  std::expected<void, quorv::Error> deliver(IMFSample* sample, LONGLONG time, LONGLONG duration) override {
    return quorv::vcam::deliver_sample(stream_, sample, time, duration);
  }

 private:
  quorv::vcam::StreamState& stream_;
};

class OpenH264Alone {
 public:
  OpenH264Alone() {
    if (WelsCreateDecoder(&decoder_) != 0) throw std::runtime_error("WelsCreateDecoder failed");
    int quiet = WELS_LOG_QUIET;
    decoder_->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
    SDecodingParam parameters{};
    parameters.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    if (decoder_->Initialize(&parameters) != 0) throw std::runtime_error("initializing OpenH264 failed");
  }
  ~OpenH264Alone() {
    decoder_->Uninitialize();
    WelsDestroyDecoder(decoder_);
  }
  OpenH264Alone(const OpenH264Alone&) = delete;
  OpenH264Alone& operator=(const OpenH264Alone&) = delete;

  unsigned char* decode(const std::vector<std::uint8_t>& unit) {
    unsigned char* planes[3] = {};
    SBufferInfo info{};
    decoder_->DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), planes, &info);
    return planes[0];
  }

 private:
  ISVCDecoder* decoder_ = nullptr;
};

void BM_CameraSoftwarePathVsOpenH264(benchmark::State& state) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
    throw std::runtime_error("CoInitializeEx failed");
  const auto units = quorv::testing_support::encode_moving_square(kWidth, kHeight, kUnits);
  if (units.size() != kUnits) throw std::runtime_error("encoding the stream failed");

  quorv::vcam::StreamState stream;
  stream.state = MF_STREAM_STATE_RUNNING;
  if (FAILED(MFCreateEventQueue(stream.events.GetAddressOf()))) throw std::runtime_error("no event queue");
  StreamSink sink(stream);
  quorv::decode::DeliveryContext context{0, std::nullopt, sink};
  auto decoder = quorv::decode::SoftwareH264Decoder::create(kWidth, kHeight, 30, 1);
  if (!decoder) throw std::runtime_error(decoder.error().chain());
  OpenH264Alone alone;

  Clock::duration path_time{};
  Clock::duration alone_time{};
  std::uint64_t unit = 0;
  for (auto _ : state) {
    const auto& bytes = units[unit % kUnits];
    {
      const std::lock_guard lock(stream.mutex);
      stream.pending_requests.emplace_back();
    }
    const auto start = Clock::now();
    const auto decoded = (*decoder)->decode(bytes, unit * 33'333, context);
    const auto through_path = Clock::now();
    benchmark::DoNotOptimize(alone.decode(bytes));
    const auto through_alone = Clock::now();
    if (!decoded) throw std::runtime_error(decoded.error().chain());
    // The frame server's side takes the sample, as it would.
    Microsoft::WRL::ComPtr<IMFMediaEvent> event;
    if (FAILED(stream.events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf())))
      throw std::runtime_error("the access unit gave no sample");
    path_time += through_path - start;
    alone_time += through_alone - through_path;
    ++unit;
  }
  const double count = static_cast<double>(state.iterations());
  state.counters["camera_ms_per_unit"] = 1e3 * std::chrono::duration<double>(path_time).count() / count;
  state.counters["openh264_ms_per_unit"] = 1e3 * std::chrono::duration<double>(alone_time).count() / count;
  // 1.0 would be the transform, its buffers and the delivery for free.
  state.counters["ratio_vs_openh264"] = benchmark::Counter(std::chrono::duration<double>(path_time).count() /
                                                           std::chrono::duration<double>(alone_time).count());
  stream.events->Shutdown();
  CoUninitialize();
}

BENCHMARK(BM_CameraSoftwarePathVsOpenH264)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
