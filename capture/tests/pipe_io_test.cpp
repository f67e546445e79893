#include "wgc_ipc/pipe_io.h"

#include <gtest/gtest.h>
#include <platform/sim/win32_control.h>
#include <platform/win32.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "common/system_error.h"
#include "wgc_ipc/control_message.h"
#include "wgc_ipc/frame_packet.h"

namespace quorv::wgc_ipc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One anonymous pipe; either end can be closed early to play a peer that went away.
class Pipe {
 public:
  Pipe() {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (!CreatePipe(&read_, &write_, &attributes, 0))
      ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
  }
  ~Pipe() {
    close_reader();
    close_writer();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  HANDLE reader() const { return read_; }
  HANDLE writer() const { return write_; }
  void close_reader() { close(read_); }
  void close_writer() { close(write_); }

  // True when the writer is closed and not one byte is left to read.
  bool drained() {
    close_writer();
    std::uint8_t byte;
    auto outcome = read_exact(read_, std::span(&byte, 1));
    return outcome.has_value() && *outcome == ReadOutcome::Ended;
  }

 private:
  static void close(HANDLE& handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
  }
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

// The peer that fills a pipe larger than its buffer. Whatever the reader does, the writer is released at
// the end of the test: closing the read end fails its blocked write instead of hanging the test.
class PeerWriter {
 public:
  template <class Write>
  PeerWriter(Pipe& pipe, Write write)
      : pipe_(pipe), thread_([this, write] {
          write(pipe_.writer());
          pipe_.close_writer();
        }) {}
  ~PeerWriter() {
    pipe_.close_reader();
    thread_.join();
  }
  PeerWriter(const PeerWriter&) = delete;
  PeerWriter& operator=(const PeerWriter&) = delete;

 private:
  Pipe& pipe_;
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

  Pipe pipe;
  PeerWriter writer(pipe, [&](HANDLE handle) {
    EXPECT_TRUE(write_frame_packet(handle, big, 0xB5).has_value());
    EXPECT_TRUE(write_frame_packet(handle, small_frame, 0).has_value());
  });

  for (const encode::EncodedFrame* expected : {&big, &small_frame}) {
    auto payload = read_packet(pipe.reader());
    ASSERT_TRUE(payload.has_value()) << payload.error().chain();
    ASSERT_TRUE(payload->has_value());
    auto packet = decode_frame_packet(**payload);
    ASSERT_TRUE(packet.has_value()) << packet.error().chain();
    EXPECT_EQ(packet->data, *expected->data);
    EXPECT_EQ(packet->frame_index, expected->frame_index);
    EXPECT_EQ(packet->codec_config, expected->codec_config);
  }
  auto end = read_packet(pipe.reader());
  ASSERT_TRUE(end.has_value()) << end.error().chain();
  EXPECT_EQ(*end, std::nullopt);
}

TEST(PipeIo, ControlPacketIsLengthThenPayload) {
  Pipe pipe;
  const auto payload = encode_control_message(encode::SetRateControl{encode::BitrateControl{8000000}});
  ASSERT_TRUE(write_packet(pipe.writer(), payload).has_value());
  ASSERT_TRUE(write_packet(pipe.writer(), Bytes{}).has_value());

  Bytes wire(15);
  auto outcome = read_exact(pipe.reader(), wire);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().chain();
  EXPECT_EQ(*outcome, ReadOutcome::Complete);
  EXPECT_EQ(wire, (Bytes{0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x12, 0x7A, 0x00, 0x00, 0x00, 0x00,
                         0x00}));
  EXPECT_TRUE(pipe.drained());
}

TEST(PipeIo, EmptyPayloadIsAPacket) {
  Pipe pipe;
  ASSERT_TRUE(write_packet(pipe.writer(), Bytes{}).has_value());
  ASSERT_TRUE(write_packet(pipe.writer(), Bytes{0x00}).has_value());
  pipe.close_writer();

  auto first = read_packet(pipe.reader());
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_TRUE((*first)->empty());
  auto second = read_packet(pipe.reader());
  ASSERT_TRUE(second.has_value() && second->has_value());
  EXPECT_EQ(**second, Bytes{0x00});
}

TEST(PipeIo, OversizedPayloadIsRefusedBeforeAnyByte) {
  Pipe pipe;
  const Bytes payload(kMaxPacketBytes + 1, 0x5A);
  auto written = write_packet(pipe.writer(), payload);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().chain(), "WGC IPC packet too large");
  EXPECT_TRUE(pipe.drained());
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
    Pipe pipe;
    PeerWriter writer(pipe,
                      [&](HANDLE handle) { EXPECT_TRUE(write_frame_packet(handle, fits, 0).has_value()); });
    auto payload = read_packet(pipe.reader());
    ASSERT_TRUE(payload.has_value()) << payload.error().chain();
    ASSERT_TRUE(payload->has_value());
    EXPECT_EQ((*payload)->size(), kMaxPacketBytes);
    auto packet = decode_frame_packet(**payload);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->data, unit);
  }

  unit.push_back(0);
  Pipe pipe;
  auto written = write_frame_packet(pipe.writer(), frame_of(std::move(unit)), 0);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().chain(), "WGC IPC packet too large");
  EXPECT_TRUE(pipe.drained());
}

TEST(PipeIo, AnnouncedLengthAboveTheLimitStopsTheReader) {
  Pipe pipe;
  // 68157441 = 0x04100001
  const Bytes prefix = {0x01, 0x00, 0x10, 0x04};
  ASSERT_TRUE(write_all(pipe.writer(), prefix).has_value());
  auto payload = read_packet(pipe.reader());
  ASSERT_FALSE(payload.has_value());
  EXPECT_EQ(payload.error().chain(), "WGC IPC packet too large: 68157441");

  ASSERT_TRUE(write_all(pipe.writer(), Bytes{0xFF, 0xFF, 0xFF, 0xFF}).has_value());
  payload = read_packet(pipe.reader());
  ASSERT_FALSE(payload.has_value());
  EXPECT_EQ(payload.error().chain(), "WGC IPC packet too large: 4294967295");
}

TEST(PipeIo, AnnouncedLengthAtTheLimitIsRead) {
  Bytes sent(kMaxPacketBytes);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
  Pipe pipe;
  PeerWriter writer(pipe, [&](HANDLE handle) { EXPECT_TRUE(write_packet(handle, sent).has_value()); });
  auto payload = read_packet(pipe.reader());
  ASSERT_TRUE(payload.has_value()) << payload.error().chain();
  ASSERT_TRUE(payload->has_value());
  EXPECT_TRUE(**payload == sent);
}

// A peer that goes away mid-packet ends the stream quietly; the partial packet is dropped.
TEST(PipeIo, StreamCutShortEndsQuietly) {
  struct Case {
    const char* name;
    Bytes sent;
  };
  const Case cases[] = {
      {"Nothing", {}},
      {"OneLengthByte", {0x07}},
      {"TwoLengthBytes", {0x07, 0x00}},
      {"ThreeLengthBytes", {0x07, 0x00, 0x00}},
      {"LengthOnly", {0x07, 0x00, 0x00, 0x00}},
      {"InsidePayload", {0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
      {"OneByteShort", {0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x12, 0x7A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    ASSERT_TRUE(write_all(pipe.writer(), c.sent).has_value());
    pipe.close_writer();
    auto payload = read_packet(pipe.reader());
    ASSERT_TRUE(payload.has_value()) << payload.error().chain();
    EXPECT_EQ(*payload, std::nullopt);
  }
}

TEST(PipeIo, ReadExactReportsCompleteOrEnded) {
  Pipe pipe;
  ASSERT_TRUE(write_all(pipe.writer(), Bytes{1, 2, 3, 4, 5}).has_value());
  pipe.close_writer();
  Bytes buffer(3);
  auto outcome = read_exact(pipe.reader(), buffer);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, ReadOutcome::Complete);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3}));
  outcome = read_exact(pipe.reader(), buffer);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, ReadOutcome::Ended);
}

// A host that closed its end must come back as an error value; a SIGPIPE would end this test program.
TEST(PipeIo, WritingToAClosedReaderFailsWithTheSystemError) {
  Pipe pipe;
  pipe.close_reader();
  const std::string expected = "WriteFile failed: The pipe is being closed. (os error 232)";

  auto written = write_all(pipe.writer(), Bytes{1, 2, 3});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "WriteFile failed");
  EXPECT_EQ(written.error().cause_texts(), std::vector<std::string>{win32_error(ERROR_NO_DATA).text()});
  EXPECT_EQ(written.error().chain(), expected);

  auto frame = write_frame_packet(pipe.writer(), frame_of({0x00, 0x01, 0x00}), 0);
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(frame.error().chain(), expected);
}

TEST(PipeIo, WriteAllGoesOnAfterShortWrites) {
  Pipe pipe;
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  winsim::LimitNextWriteFile(pipe.writer(), 3);
  winsim::LimitNextWriteFile(pipe.writer(), 1);
  ASSERT_TRUE(write_all(pipe.writer(), bytes).has_value());
  pipe.close_writer();
  Bytes received(bytes.size());
  auto outcome = read_exact(pipe.reader(), received);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, ReadOutcome::Complete);
  EXPECT_EQ(received, bytes);
  EXPECT_TRUE(pipe.drained());
}

TEST(PipeIo, AWriteThatMovesNothingIsAnErrorNotAnEndlessLoop) {
  Pipe pipe;
  winsim::LimitNextWriteFile(pipe.writer(), 2);
  winsim::LimitNextWriteFile(pipe.writer(), 0);
  auto written = write_all(pipe.writer(), Bytes{1, 2, 3});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().chain(), "WriteFile wrote zero bytes");
  winsim::ClearWriteFileScripts();
}

TEST(PipeIo, AFailedLengthWriteLeavesThePayloadUnwritten) {
  Pipe pipe;
  winsim::FailNextWriteFile(pipe.writer(), ERROR_NO_DATA);
  auto written = write_packet(pipe.writer(), Bytes{0x00});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message(), "WriteFile failed");
  EXPECT_TRUE(pipe.drained()) << "nothing after the failed length prefix";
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
