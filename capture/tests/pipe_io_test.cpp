#include "wgc_ipc/pipe_io.h"

#include <gtest/gtest.h>
#include <platform/sim/win32_control.h>
#include <platform/win32.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/system_error.h"
#include "test_support/pipes.h"
#include "wgc_ipc/control_message.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::wgc_ipc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::make_pipe;

// True when the writer is closed and not one byte is left to read.
bool drained(PipePair& pipe) {
  pipe.write.reset();
  std::uint8_t byte;
  auto outcome = read_exact(pipe.read.get(), std::span(&byte, 1));
  return outcome.has_value() && *outcome == ReadOutcome::Ended;
}

// The peer that fills a pipe larger than its buffer. Whatever the reader does, the writer is released at
// the end of the test: closing the read end fails its blocked write instead of hanging the test.
class PeerWriter {
 public:
  template <class Write>
  PeerWriter(PipePair& pipe, Write write)
      : pipe_(pipe), thread_([this, write] {
          write(pipe_.write.get());
          pipe_.write.reset();
        }) {}
  ~PeerWriter() {
    pipe_.read.reset();
    thread_.join();
  }
  PeerWriter(const PeerWriter&) = delete;
  PeerWriter& operator=(const PeerWriter&) = delete;

 private:
  PipePair& pipe_;
  std::thread thread_;
};

Bytes random_bytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

encode::EncodedFrame frame_of(Bytes data) {
  encode::EncodedFrame frame;
  frame.data = std::make_shared<const Bytes>(std::move(data));
  frame.frame_index = 42;
  frame.pts_us = 700000;
  frame.wall_clock_us = 1700000000000000;
  frame.keyframe = true;
  return frame;
}

TEST(PipeIo, FramePacketsCrossThePipeInOrder) {
  // Larger than the pipe buffer, so the writer blocks until the reader drains it.
  const auto big = frame_of(random_bytes(1 << 20, 1));
  const auto small_frame = [] {
    auto frame = frame_of({0x00, 0x01, 0x00});
    frame.frame_index = 43;
    frame.codec_config = Bytes{0x67, 0x42, 0x00, 0x1F};
    return frame;
  }();

  PipePair pipe = make_pipe();
  PeerWriter writer(pipe, [&](HANDLE handle) {
    EXPECT_TRUE(write_frame_packet(handle, big, 0xB5).has_value());
    EXPECT_TRUE(write_frame_packet(handle, small_frame, 0).has_value());
  });

  for (const encode::EncodedFrame* expected : {&big, &small_frame}) {
    auto payload = read_packet(pipe.read.get());
    ASSERT_TRUE(payload.has_value()) << payload.error().chain();
    ASSERT_TRUE(payload->has_value());
    auto packet = decode_frame_packet(**payload);
    ASSERT_TRUE(packet.has_value()) << packet.error().chain();
    EXPECT_EQ(packet->data, *expected->data);
    EXPECT_EQ(packet->frame_index, expected->frame_index);
    EXPECT_EQ(packet->codec_config, expected->codec_config);
  }
  auto end = read_packet(pipe.read.get());
  ASSERT_TRUE(end.has_value()) << end.error().chain();
  EXPECT_EQ(*end, std::nullopt);
}

TEST(PipeIo, ControlPacketIsLengthThenPayload) {
  PipePair pipe = make_pipe();
  const auto payload = encode_control_message(encode::SetRateControl{encode::BitrateControl{8000000}});
  ASSERT_TRUE(write_packet(pipe.write.get(), payload).has_value());
  ASSERT_TRUE(write_packet(pipe.write.get(), Bytes{}).has_value());

  Bytes wire(15);
  auto outcome = read_exact(pipe.read.get(), wire);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().chain();
  EXPECT_EQ(*outcome, ReadOutcome::Complete);
  EXPECT_EQ(wire, (Bytes{0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x12, 0x7A, 0x00, 0x00, 0x00, 0x00,
                         0x00}));
  EXPECT_TRUE(drained(pipe));
}

TEST(PipeIo, EmptyPayloadIsAPacket) {
  PipePair pipe = make_pipe();
  ASSERT_TRUE(write_packet(pipe.write.get(), Bytes{}).has_value());
  ASSERT_TRUE(write_packet(pipe.write.get(), Bytes{0x00}).has_value());
  pipe.write.reset();

  auto first = read_packet(pipe.read.get());
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_TRUE((*first)->empty());
  auto second = read_packet(pipe.read.get());
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ(**second, Bytes{0x00});
}

TEST(PipeIo, OversizedPayloadIsRefusedBeforeAnyByte) {
  PipePair pipe = make_pipe();
  const Bytes payload(kMaxPacketBytes + 1, 0x5A);
  auto written = write_packet(pipe.write.get(), payload);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().chain(), "WGC IPC packet too large");
  EXPECT_TRUE(drained(pipe));
}

// The limit counts the encoded payload, headers included: the largest access unit that fits is a little
// below 65 MiB, and one byte more refuses the whole frame.
TEST(PipeIo, FramePacketAtTheLimitIsWrittenAndOneByteMoreIsRefused) {
  // Incompressible bytes of 64 KiB and more cost 7 bytes of escaped length and packing header; the other
  // fields of this frame (two one-byte integers, a 64-bit wall clock, flags, no codec configuration, a zero
  // capability word) add 2 + 2 + 9 + 3 + 1 + 2.
  Bytes unit(kMaxPacketBytes - 26);
  for (std::size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<std::uint8_t>(i);
  auto fits = frame_of(unit);
  fits.frame_index = 1;
  fits.pts_us = 2;

  {
    PipePair pipe = make_pipe();
    PeerWriter writer(pipe,
                      [&](HANDLE handle) { EXPECT_TRUE(write_frame_packet(handle, fits, 0).has_value()); });
    auto payload = read_packet(pipe.read.get());
    ASSERT_TRUE(payload.has_value()) << payload.error().chain();
    ASSERT_TRUE(payload->has_value());
    EXPECT_EQ((*payload)->size(), kMaxPacketBytes);
    auto packet = decode_frame_packet(**payload);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->data, unit);
  }

  unit.push_back(0);
  PipePair pipe = make_pipe();
  auto written = write_frame_packet(pipe.write.get(), frame_of(std::move(unit)), 0);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().chain(), "WGC IPC packet too large");
  EXPECT_TRUE(drained(pipe));
}

TEST(PipeIo, AnnouncedLengthAboveTheLimitStopsTheReader) {
  PipePair pipe = make_pipe();
  // 68157441 = 0x04100001
  const Bytes prefix = {0x01, 0x00, 0x10, 0x04};
  ASSERT_TRUE(write_all(pipe.write.get(), prefix).has_value());
  auto payload = read_packet(pipe.read.get());
  ASSERT_FALSE(payload.has_value());
  EXPECT_EQ(payload.error().chain(), "WGC IPC packet too large: 68157441");

  ASSERT_TRUE(write_all(pipe.write.get(), Bytes{0xFF, 0xFF, 0xFF, 0xFF}).has_value());
  payload = read_packet(pipe.read.get());
  ASSERT_FALSE(payload.has_value());
  EXPECT_EQ(payload.error().chain(), "WGC IPC packet too large: 4294967295");
}

TEST(PipeIo, AnnouncedLengthAtTheLimitIsRead) {
  Bytes sent(kMaxPacketBytes);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
  PipePair pipe = make_pipe();
  PeerWriter writer(pipe, [&](HANDLE handle) { EXPECT_TRUE(write_packet(handle, sent).has_value()); });
  auto payload = read_packet(pipe.read.get());
  ASSERT_TRUE(payload.has_value()) << payload.error().chain();
  ASSERT_TRUE(payload->has_value());
  EXPECT_TRUE(**payload == sent);
}

struct CutCase {
  const char* name;
  Bytes sent;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class StreamCutShort : public ::testing::TestWithParam<CutCase> {};

// A peer that goes away mid-packet ends the stream quietly; the partial packet is dropped.
TEST_P(StreamCutShort, EndsQuietly) {
  PipePair pipe = make_pipe();
  ASSERT_TRUE(write_all(pipe.write.get(), GetParam().sent).has_value());
  pipe.write.reset();
  auto payload = read_packet(pipe.read.get());
  ASSERT_TRUE(payload.has_value()) << payload.error().chain();
  EXPECT_EQ(*payload, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamCutShort,
    ::testing::Values(CutCase{"Nothing", {}}, CutCase{"OneLengthByte", {0x07}},
                      CutCase{"TwoLengthBytes", {0x07, 0x00}},
                      CutCase{"ThreeLengthBytes", {0x07, 0x00, 0x00}},
                      CutCase{"LengthOnly", {0x07, 0x00, 0x00, 0x00}},
                      CutCase{"InsidePayload", {0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
                      CutCase{"OneByteShort", {0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x12, 0x7A}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PipeIo, ReadExactReportsCompleteOrEnded) {
  PipePair pipe = make_pipe();
  ASSERT_TRUE(write_all(pipe.write.get(), Bytes{1, 2, 3, 4, 5}).has_value());
  pipe.write.reset();
  Bytes buffer(3);
  auto outcome = read_exact(pipe.read.get(), buffer);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, ReadOutcome::Complete);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3}));
  outcome = read_exact(pipe.read.get(), buffer);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, ReadOutcome::Ended);
}

// A host that closed its end must come back as an error value; a SIGPIPE would end this test program.
TEST(PipeIo, WritingToAClosedReaderFailsWithTheSystemError) {
  PipePair pipe = make_pipe();
  pipe.read.reset();
  const std::string expected = "WriteFile failed: The pipe is being closed. (os error 232)";

  auto written = write_all(pipe.write.get(), Bytes{1, 2, 3});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "WriteFile failed");
  EXPECT_EQ(written.error().cause_texts(), std::vector<std::string>{win32_error(ERROR_NO_DATA).text()});
  EXPECT_EQ(written.error().chain(), expected);

  auto frame = write_frame_packet(pipe.write.get(), frame_of({0x00, 0x01, 0x00}), 0);
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(frame.error().chain(), expected);
}

TEST(PipeIo, WriteAllGoesOnAfterShortWrites) {
  PipePair pipe = make_pipe();
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  winsim::LimitNextWriteFile(pipe.write.get(), 3);
  winsim::LimitNextWriteFile(pipe.write.get(), 1);
  ASSERT_TRUE(write_all(pipe.write.get(), bytes).has_value());
  pipe.write.reset();
  Bytes received(bytes.size());
  auto outcome = read_exact(pipe.read.get(), received);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, ReadOutcome::Complete);
  EXPECT_EQ(received, bytes);
  EXPECT_TRUE(drained(pipe));
}

TEST(PipeIo, AWriteThatMovesNothingIsAnErrorNotAnEndlessLoop) {
  PipePair pipe = make_pipe();
  winsim::LimitNextWriteFile(pipe.write.get(), 2);
  winsim::LimitNextWriteFile(pipe.write.get(), 0);
  auto written = write_all(pipe.write.get(), Bytes{1, 2, 3});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().chain(), "WriteFile wrote zero bytes");
  winsim::ClearCallScripts();
}

TEST(PipeIo, AFailedLengthWriteLeavesThePayloadUnwritten) {
  PipePair pipe = make_pipe();
  winsim::FailNextWriteFile(pipe.write.get(), ERROR_NO_DATA);
  auto written = write_packet(pipe.write.get(), Bytes{0x00});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "WriteFile failed");
  EXPECT_TRUE(drained(pipe)) << "nothing after the failed length prefix";
}

TEST(PipeIo, BadHandlesFailWithTheSystemError) {
  const std::vector<std::string> invalid_handle = {win32_error(ERROR_INVALID_HANDLE).text()};

  auto payload = read_packet(INVALID_HANDLE_VALUE);
  ASSERT_FALSE(payload.has_value());
  EXPECT_EQ(payload.error().message(), "ReadFile failed");
  EXPECT_EQ(payload.error().cause_texts(), invalid_handle);

  auto written = write_all(INVALID_HANDLE_VALUE, Bytes{1});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "WriteFile failed");
  EXPECT_EQ(written.error().cause_texts(), invalid_handle);
}

}  // namespace
}  // namespace quorv::wgc_ipc
