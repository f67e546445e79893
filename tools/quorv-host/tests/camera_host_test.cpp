// The host's camera side against a camera played by this test: it opens the block and the events as the
// camera library does, checks the offer, writes a chosen format back and signals demand, then idle; with a
// stream to serve, it reads the camera's pipe as the camera library's worker does.

#include "camera_host.h"

#include <gtest/gtest.h>
#include <platform/owned_handle.h>
#include <platform/sim/security_control.h>
#include <platform/win32.h>

#include <condition_variable>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "test_support/scoped_env.h"
#include "test_support/temp_file.h"
#include "windows_virtual_camera_source/encoded_stream.h"

namespace quorv::host {
namespace {

using vcam::CameraFormat;

constexpr const WCHAR* kConfigName = TEXT("Global\\quorv-redirected-camera-v2-config");
constexpr const WCHAR* kDemandName = TEXT("Global\\quorv-redirected-camera-v2-demand");
constexpr const WCHAR* kIdleName = TEXT("Global\\quorv-redirected-camera-v2-idle");
constexpr const WCHAR* kPipeName = TEXT("\\\\.\\pipe\\quorv-redirected-camera-h264");

// The host creates its idle event last, so once it opens everything is there; a host that failed never
// gets there, and the bounded wait ends the test instead of hanging it.
OwnedHandle open_idle_when_ready() {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (OwnedHandle idle(OpenEventW(EVENT_MODIFY_STATE, FALSE, kIdleName)); idle) return idle;
    Sleep(10);
  }
  return {};
}

void signal(const WCHAR* name) {
  OwnedHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
  ASSERT_TRUE(event) << GetLastError();
  EXPECT_TRUE(SetEvent(event.get()));
}

// The host's lines as they come; `on_line` runs in the host's thread for each, before the host goes on.
class Lines {
 public:
  explicit Lines(std::function<void(const std::string&)> on_line = {}) : on_line_(std::move(on_line)) {}
  LineOutput output() {
    return [this](const std::string& line) {
      if (on_line_) on_line_(line);
      const std::lock_guard lock(mutex_);
      lines_.push_back(line);
      changed_.notify_all();
    };
  }
  // Blocks until the host has printed `count` lines.
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return lines_.size() >= count; });
  }
  std::string text() {
    const std::lock_guard lock(mutex_);
    std::string joined;
    for (const auto& line : lines_) joined += line + "\n";
    return joined;
  }

 private:
  const std::function<void(const std::string&)> on_line_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

testing_support::ScopedEnv own_object_namespace() {
  return testing_support::ScopedEnv("WINSIM_OBJECT_NAMESPACE",
                                    "quorv-camera-host-test-" + std::to_string(GetCurrentProcessId()));
}

TEST(CameraHost, OffersTheFormatsAndPrintsEachDemandAndIdle) {
  const auto object_namespace = own_object_namespace();
  Lines lines;
  CameraOptions options;
  options.formats = {{1280, 720, 30, 1}, {640, 360, 30, 1}};
  options.max_events = 2;
  std::expected<void, Error> served;
  std::thread host([&] { served = serve_camera(options, lines.output()); });

  const OwnedHandle idle = open_idle_when_ready();
  EXPECT_TRUE(idle);
  if (idle) {
    CameraOptions second = options;
    second.formats = {{320, 240, 15, 1}};
    Lines refused_lines;
    const auto refused = serve_camera(second, refused_lines.output());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(),
              "the camera's configuration block exists already: another host serves it");

    OwnedHandle mapping(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kConfigName));
    ASSERT_TRUE(mapping) << GetLastError();
    void* view =
        MapViewOfFile(mapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, vcam::kStaticCameraConfigSize);
    ASSERT_NE(view, nullptr) << GetLastError();
    const std::span block(static_cast<std::uint8_t*>(view), vcam::kStaticCameraConfigSize);
    EXPECT_EQ(vcam::read_offered_formats(block), options.formats);
    EXPECT_TRUE(vcam::write_current_format(block, {640, 360, 30, 1}));
    EXPECT_TRUE(UnmapViewOfFile(view));
    signal(kDemandName);
    // Seen before the idle: both pending at once read as a restart, idle first.
    lines.wait_for(2);
    signal(kIdleName);
  }
  host.join();

  ASSERT_TRUE(served) << served.error().chain();
  EXPECT_EQ(lines.text(), "ready 1280x720@30/1 640x360@30/1\ndemand 640x360@30/1\nidle\n");
}

using Bytes = std::vector<std::uint8_t>;

// NAL units that only need to look like H.264 to the host, which cuts the file but decodes nothing: a
// slice's first payload bit 1 makes it the first of its picture.
Bytes nal(std::uint8_t type, Bytes payload) {
  Bytes bytes = {0, 0, 0, 1, static_cast<std::uint8_t>(0x60 | type)};
  for (const std::uint8_t byte : payload) bytes.push_back(byte);
  return bytes;
}
Bytes join(const std::vector<Bytes>& parts) {
  Bytes bytes;
  for (const auto& part : parts)
    for (const std::uint8_t byte : part) bytes.push_back(byte);
  return bytes;
}
const Bytes kSequenceHeaders = join({nal(7, {0x42, 0xC0, 0x1E}), nal(8, {0xCE, 0x3C})});
const Bytes kPredicted = nal(1, {0x9A, 0x02});
const Bytes kIdr = nal(5, {0x88, 0x84});

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  const OwnedHandle file = testing_support::create_output_file(path);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

// The camera's side of the pipe: connects (the host creates the pipe on demand, so the first attempts
// may find none) and reads the stream as the camera's worker does.
class PipeReader {
 public:
  bool connect() {
    for (int attempt = 0; attempt < 1000 && !pipe_; ++attempt) {
      pipe_.reset(CreateFileW(kPipeName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
      if (!pipe_) Sleep(10);
    }
    return static_cast<bool>(pipe_);
  }
  // Exactly `size` bytes, or nullopt when the connection ends first.
  std::optional<Bytes> read(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t at = 0; at < size;) {
      DWORD got = 0;
      if (!ReadFile(pipe_.get(), bytes.data() + at, static_cast<DWORD>(size - at), &got, nullptr) || got == 0)
        return std::nullopt;
      at += got;
    }
    return bytes;
  }
  std::optional<vcam::EncodedStreamHeader> header() {
    const auto bytes = read(vcam::kEncodedStreamHeaderSize);
    if (!bytes) return std::nullopt;
    auto parsed =
        vcam::parse_encoded_stream_header(std::span<const std::uint8_t, vcam::kEncodedStreamHeaderSize>(
            bytes->data(), vcam::kEncodedStreamHeaderSize));
    return parsed ? std::optional(*parsed) : std::nullopt;
  }
  struct Unit {
    vcam::AccessUnitHeader header;
    Bytes bytes;
  };
  std::optional<Unit> unit() {
    const auto bytes = read(vcam::kAccessUnitHeaderSize);
    if (!bytes) return std::nullopt;
    auto parsed = vcam::parse_access_unit_header(std::span<const std::uint8_t, vcam::kAccessUnitHeaderSize>(
        bytes->data(), vcam::kAccessUnitHeaderSize));
    if (!parsed) return std::nullopt;
    auto payload = read(parsed->length);
    if (!payload) return std::nullopt;
    return Unit{*parsed, std::move(*payload)};
  }

 private:
  OwnedHandle pipe_;
};

// A file that starts with a picture the camera cannot decode from and loops: every connection starts at
// the IDR picture, the pts count frames at the chosen rate and go on past the end of the file, and an
// idle closes the connection; the next demand serves a new one.
TEST(CameraHost, ServesTheFileOnTheCamerasPipeFromDemandToIdle) {
  const auto object_namespace = own_object_namespace();
  const testing_support::TempFile file("stream.h264");
  const Bytes keyframe = join({kSequenceHeaders, kIdr});
  ASSERT_NO_FATAL_FAILURE(write_file(file.path(), join({kPredicted, keyframe, kPredicted, kPredicted})));
  Lines lines;
  CameraOptions options;
  options.formats = {{320, 180, 50, 1}};
  options.max_events = 4;
  options.h264_path = file.string();
  options.loop = true;
  std::expected<void, Error> served;
  std::thread host([&] { served = serve_camera(options, lines.output()); });
  const OwnedHandle idle = open_idle_when_ready();
  ASSERT_TRUE(idle);

  for (int demand = 0; demand < 2; ++demand) {
    signal(kDemandName);
    PipeReader camera;
    ASSERT_TRUE(camera.connect()) << GetLastError();
    EXPECT_EQ(camera.header(), (vcam::EncodedStreamHeader{320, 180, 50, 1}));
    // Twice round the file's three frames from its IDR picture, 20 ms apart at 50 frames a second.
    const Bytes expected[] = {keyframe, kPredicted, kPredicted};
    for (std::uint64_t frame = 0; frame < 6; ++frame) {
      const auto unit = camera.unit();
      ASSERT_TRUE(unit) << "frame " << frame;
      EXPECT_EQ(unit->bytes, expected[frame % 3]) << frame;
      EXPECT_EQ(unit->header.keyframe(), frame % 3 == 0) << frame;
      EXPECT_EQ(unit->header.pts_us, frame * 20'000) << frame;
    }
    signal(kIdleName);
    // The looping stream never ends by itself: only the idle ends this connection.
    bool ended = false;
    for (int frame = 0; frame < 200 && !ended; ++frame) ended = !camera.unit();
    EXPECT_TRUE(ended) << "the idle closed the connection";
  }
  host.join();
  ASSERT_TRUE(served) << served.error().chain();
  EXPECT_EQ(lines.text(), "ready 320x180@50/1\ndemand 320x180@50/1\nidle\ndemand 320x180@50/1\nidle\n");
}

// A restart of the camera while the host is busy: Stop sets idle twice and Start sets demand, all before
// the host looks. The demand is the newer; the pipe is served after it.
TEST(CameraHost, ServesTheDemandOfARestartWhoseIdlesItHasNotSeenYet) {
  const auto object_namespace = own_object_namespace();
  const testing_support::TempFile file("stream.h264");
  const Bytes keyframe = join({kSequenceHeaders, kIdr});
  ASSERT_NO_FATAL_FAILURE(write_file(file.path(), join({keyframe, kPredicted})));
  // The events exist once "ready" is printed, and the host waits for none before the line is out.
  Lines lines([](const std::string& line) {
    if (!line.starts_with("ready")) return;
    signal(kIdleName);
    signal(kIdleName);
    signal(kDemandName);
  });
  CameraOptions options;
  options.formats = {{320, 180, 50, 1}};
  options.max_events = 3;
  options.h264_path = file.string();
  options.loop = true;
  std::expected<void, Error> served;
  std::thread host([&] { served = serve_camera(options, lines.output()); });

  PipeReader camera;
  ASSERT_TRUE(camera.connect()) << GetLastError();
  EXPECT_EQ(camera.header(), (vcam::EncodedStreamHeader{320, 180, 50, 1}));
  const auto unit = camera.unit();
  ASSERT_TRUE(unit);
  EXPECT_TRUE(unit->header.keyframe());
  signal(kIdleName);
  host.join();
  ASSERT_TRUE(served) << served.error().chain();
  EXPECT_EQ(lines.text(), "ready 320x180@50/1\nidle\ndemand 320x180@50/1\nidle\n");
}

// The frame server runs as LOCAL SERVICE: each of the host's four objects lets that account do exactly
// what the camera library opens it for (map the block to read and write it, set an event, read the pipe),
// SYSTEM and Administrators everything, and nobody else anything.
TEST(CameraHost, EachObjectGrantsTheFrameServersAccountExactlyTheCamerasRights) {
  const auto object_namespace = own_object_namespace();
  const testing_support::TempFile file("stream.h264");
  ASSERT_NO_FATAL_FAILURE(write_file(file.path(), join({kSequenceHeaders, kIdr})));
  Lines lines;
  CameraOptions options;
  options.formats = {{320, 180, 50, 1}};
  options.max_events = 2;
  options.h264_path = file.string();
  options.loop = true;
  std::expected<void, Error> served;
  std::thread host([&] { served = serve_camera(options, lines.output()); });
  const OwnedHandle idle = open_idle_when_ready();
  ASSERT_TRUE(idle);
  signal(kDemandName);
  // Connected once the pipe exists, which the host creates on the demand.
  PipeReader camera;
  ASSERT_TRUE(camera.connect()) << GetLastError();

  constexpr DWORD kGenericAll = 0x10000000;
  const struct {
    const char* what;
    const WCHAR* name;
    DWORD camera_rights;
  } objects[] = {
      {"configuration block", kConfigName, FILE_MAP_READ | FILE_MAP_WRITE},
      {"demand event", kDemandName, EVENT_MODIFY_STATE},
      {"idle event", kIdleName, EVENT_MODIFY_STATE},
      {"pipe", kPipeName, GENERIC_READ},
  };
  for (const auto& object : objects) {
    SCOPED_TRACE(object.what);
    const auto dacl = winsim::CreationDacl(object.name);
    ASSERT_TRUE(dacl) << "error " << dacl.error();
    ASSERT_TRUE(dacl->has_value()) << "created with a DACL";
    EXPECT_EQ(**dacl, (std::vector<winsim::AccessEntry>{{true, u"SY", kGenericAll},
                                                        {true, u"BA", kGenericAll},
                                                        {true, u"LS", object.camera_rights}}));
  }

  signal(kIdleName);
  host.join();
  ASSERT_TRUE(served) << served.error().chain();
}

TEST(CameraHost, RefusesAFileItCannotStreamBeforeOfferingAnything) {
  const auto object_namespace = own_object_namespace();
  const testing_support::TempFile file("stream.h264");
  const struct {
    std::optional<Bytes> content;  // none: the file does not exist
    std::string message;
  } cases[] = {
      {std::nullopt, "opening " + file.string() + " failed"},
      {join({kSequenceHeaders, kPredicted, kPredicted}),
       file.string() + " holds no IDR picture: the camera could not start decoding it"},
      {Bytes{}, file.string() + " holds no IDR picture: the camera could not start decoding it"},
  };
  for (const auto& c : cases) {
    if (c.content) {
      ASSERT_NO_FATAL_FAILURE(write_file(file.path(), *c.content));
    }
    CameraOptions options;
    options.formats = {{320, 180, 30, 1}};
    options.h264_path = file.string();
    Lines lines;
    const auto served = serve_camera(options, lines.output());
    ASSERT_FALSE(served) << c.message;
    EXPECT_EQ(served.error().chain().substr(0, c.message.size()), c.message);
    EXPECT_EQ(lines.text(), "") << "nothing is offered";
  }
}

}  // namespace
}  // namespace quorv::host
