#include "wgc_ipc/helper_options.h"

#include <gtest/gtest.h>
#include <platform/win32.h>

#include <string>
#include <vector>

namespace quorv::wgc_ipc {
namespace {

using encode::EncoderPreset;
using encode::EncoderPresetForm;
using Args = std::vector<std::string>;

// Handle values that are never opened: parsing only checks them, the recorder uses them.
const Args kHandles = {"--frame-write-handle", "500", "--control-read-handle", "504"};

Args with_handles(Args extra) {
  Args all = kHandles;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

TEST(HelperOptions, DefaultsWithOnlyTheHandles) {
  auto options = parse_helper_options(kHandles);
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_EQ(options->frame_write_handle, 500u);
  EXPECT_EQ(options->control_read_handle, 504u);
  EXPECT_EQ(options->codec, Codec::H265) << "the default codec is HEVC, not H.264";
  EXPECT_EQ(options->width, 1920u);
  EXPECT_EQ(options->height, 1080u);
  EXPECT_EQ(options->fps, 60u);
  EXPECT_EQ(options->bitrate_bps(), 5000000u);
  EXPECT_EQ(options->constant_qp(), std::nullopt);
  EXPECT_EQ(options->encoder_preset, std::nullopt);
  EXPECT_EQ(options->profile_override(), std::nullopt);
  EXPECT_FALSE(options->hdr);
  EXPECT_FALSE(options->chroma_444);
}

struct Accepted {
  Args extra;
  void (*check)(const HelperOptions&);
};

TEST(HelperOptions, AcceptsEveryOptionByItsRule) {
  const Accepted cases[] = {
      {{"--codec", "HEVC"}, [](const HelperOptions& o) { EXPECT_EQ(o.codec, Codec::H265); }},
      {{"--codec", "hevc"}, [](const HelperOptions& o) { EXPECT_EQ(o.codec, Codec::H265); }},
      {{"--codec", "H264"}, [](const HelperOptions& o) { EXPECT_EQ(o.codec, Codec::H264); }},
      {{"--codec", "Av1"}, [](const HelperOptions& o) { EXPECT_EQ(o.codec, Codec::AV1); }},
      {{"--width", "0", "--height", "0", "--fps", "0"},
       [](const HelperOptions& o) {
         EXPECT_EQ(o.width, 1u);
         EXPECT_EQ(o.height, 1u);
         EXPECT_EQ(o.fps, 1u);
       }},
      {{"--width", "+1280"}, [](const HelperOptions& o) { EXPECT_EQ(o.width, 1280u); }},
      {{"--bitrate-kbps", "5000000"},
       [](const HelperOptions& o) { EXPECT_EQ(o.bitrate_bps(), 4294967295u); }},
      {{"--bitrate-kbps", "4294967"},
       [](const HelperOptions& o) { EXPECT_EQ(o.bitrate_bps(), 4294967000u); }},
      {{"--qp", "0"}, [](const HelperOptions& o) { EXPECT_EQ(o.constant_qp(), std::nullopt); }},
      {{"--qp", "255"},
       [](const HelperOptions& o) { EXPECT_EQ(o.constant_qp(), std::optional<std::uint8_t>(255)); }},
      {{"--encoder-preset", "8"}, [](const HelperOptions& o) { EXPECT_EQ(o.encoder_preset, std::nullopt); }},
      {{"--encoder-preset", "14"}, [](const HelperOptions& o) { EXPECT_EQ(o.encoder_preset, std::nullopt); }},
      {{"--encoder-preset", "0"}, [](const HelperOptions& o) { EXPECT_EQ(o.encoder_preset, std::nullopt); }},
      {{"--encoder-preset", "13"},
       [](const HelperOptions& o) {
         EXPECT_EQ(o.encoder_preset, (EncoderPreset{EncoderPresetForm::AmfQuality, 3}));
       }},
      {{"--hevc-profile", "2", "--codec", "h264"},
       [](const HelperOptions& o) { EXPECT_EQ(o.profile_override(), std::nullopt); }},
      {{"--hevc-profile", "1", "--codec", "h265"},
       [](const HelperOptions& o) { EXPECT_EQ(o.profile_override(), std::nullopt); }},
      {{"--hevc-profile", "2"},
       [](const HelperOptions& o) { EXPECT_EQ(o.profile_override(), std::optional<std::uint32_t>(2)); }},
      {{"--chroma-format", " 444 "}, [](const HelperOptions& o) { EXPECT_TRUE(o.chroma_444); }},
      {{"--chroma-format", "420"}, [](const HelperOptions& o) { EXPECT_FALSE(o.chroma_444); }},
      {{"--hdr", "true"}, [](const HelperOptions& o) { EXPECT_TRUE(o.hdr); }},
      {{"--hdr", "true", "--hdr", "false"},
       [](const HelperOptions& o) { EXPECT_FALSE(o.hdr) << "the last one wins"; }},
      {{"--log-file", "helper.log"}, [](const HelperOptions& o) { EXPECT_EQ(o.width, 1920u); }},
  };
  for (const auto& accepted : cases) {
    SCOPED_TRACE(::testing::PrintToString(accepted.extra));
    auto options = parse_helper_options(with_handles(accepted.extra));
    ASSERT_TRUE(options) << options.error().chain();
    accepted.check(*options);
  }
}

TEST(HelperOptions, DecodesEveryPresetCode) {
  for (unsigned code = 0; code <= 255; ++code) {
    auto preset = decode_encoder_preset(static_cast<std::uint8_t>(code));
    if (code >= 1 && code <= 7) {
      EXPECT_EQ(preset, (EncoderPreset{EncoderPresetForm::NvencPreset, static_cast<std::uint8_t>(code)}));
    } else if (code >= 11 && code <= 13) {
      EXPECT_EQ(preset, (EncoderPreset{EncoderPresetForm::AmfQuality, static_cast<std::uint8_t>(code - 10)}));
    } else if (code >= 21 && code <= 27) {
      EXPECT_EQ(preset,
                (EncoderPreset{EncoderPresetForm::VplTargetUsage, static_cast<std::uint8_t>(code - 20)}));
    } else {
      EXPECT_EQ(preset, std::nullopt) << code;
    }
  }
}

struct Rejected {
  Args arguments;
  std::string message;
};

TEST(HelperOptions, RejectsBadInputWithItsMessage) {
  const Rejected cases[] = {
      {{}, "missing --frame-write-handle"},
      {{"--control-read-handle", "4"}, "missing --frame-write-handle"},
      {{"--frame-write-handle", "4"}, "missing --control-read-handle"},
      {{"--frame-write-handle", "0x1F4"}, "invalid digit found in string"},
      {{"--frame-write-handle", "-1"}, "invalid digit found in string"},
      {{"--frame-write-handle", "+"}, "invalid digit found in string"},
      {{"--frame-write-handle", "-"}, "invalid digit found in string"},
      {{"--frame-write-handle", " 4"}, "invalid digit found in string"},
      {{"--frame-write-handle", ""}, "cannot parse integer from empty string"},
      {{"--frame-write-handle", "18446744073709551616"}, "number too large to fit in target type"},
      {{"--frame-write-handle", "18446744073709551615", "--control-read-handle", "4"},
       "received invalid Windows handle"},
      {{"--frame-write-handle", "0", "--control-read-handle", "4"}, "received invalid Windows handle"},
      {with_handles({"--width", "4294967296"}), "number too large to fit in target type"},
      {with_handles({"--qp", "256"}), "number too large to fit in target type"},
      {with_handles({"--encoder-preset", "300"}), "number too large to fit in target type"},
      {with_handles({"--hdr", "TRUE"}), "provided string was not `true` or `false`"},
      {with_handles({"--hdr", "1"}), "provided string was not `true` or `false`"},
      {with_handles({"--codec", "H.264"}), "unsupported WGC helper codec 'h.264'"},
      {with_handles({"--codec", "vp9"}), "unsupported WGC helper codec 'vp9'"},
      {with_handles({"--chroma-format", "4:4:4"}), "unsupported chroma format '4:4:4'"},
      {with_handles({"--chroma-format", " 422 "}), "unsupported chroma format ' 422 '"},
      {with_handles({"--verbose", "1"}), "unknown WGC helper argument '--verbose'"},
      {with_handles({"--width=1280"}), "unknown WGC helper argument '--width=1280'"},
      {with_handles({"--width"}), "missing value for --width"},
      {{"--log-file"}, "missing value for --log-file"},
  };
  for (const auto& rejected : cases) {
    SCOPED_TRACE(::testing::PrintToString(rejected.arguments));
    auto options = parse_helper_options(rejected.arguments);
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error().chain(), rejected.message);
  }
}

TEST(HelperOptions, ClosesTheFrameHandleWhenOnlyTheControlHandleIsInvalid) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  const auto frame_value = std::to_string(reinterpret_cast<std::uintptr_t>(write));
  for (const char* control : {"0", "18446744073709551615"}) {
    SCOPED_TRACE(control);
    auto options =
        parse_helper_options(Args{"--frame-write-handle", frame_value, "--control-read-handle", control});
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error().message(), "received invalid Windows handle");
    if (std::string(control) == "0") {
      // With its only writer closed the pipe reports the end to its reader.
      std::uint8_t byte = 0;
      DWORD got = 0;
      EXPECT_FALSE(ReadFile(read, &byte, 1, &got, nullptr));
      EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
      ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    }
  }
  CloseHandle(read);
  CloseHandle(write);
}

TEST(HelperOptions, FindsTheLogFileInAnyPairPosition) {
  const struct {
    Args arguments;
    std::optional<std::string> path;
  } cases[] = {
      {{}, std::nullopt},
      {{"--log-file"}, std::nullopt},
      {{"--log-file", "a.log"}, "a.log"},
      {{"--width", "--log-file", "--log-file", "b.log"}, "b.log"},
      {{"--codec", "h264", "--log-file", "c.log", "--log-file", "d.log"}, "c.log"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(find_log_file(each.arguments), each.path) << ::testing::PrintToString(each.arguments);
  }
}

}  // namespace
}  // namespace quorv::wgc_ipc
