#pragma once

// `quorv-host camera`: the host service's side of the camera, for trying the camera library by hand and in
// tests.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::host {

inline constexpr const char* kCameraUsage =
    "usage: quorv-host camera --formats LIST [--events N] [--duration SECONDS]\n"
    "                         [--h264 FILE [--loop] | --from-helper PATH]\n"
    "\n"
    "Serves the camera side of the host: creates the shared configuration block offering LIST (the first\n"
    "format is the current one) and the demand and idle events, prints 'ready' and the formats, then one\n"
    "line per event: 'demand WxH@NUM/DEN' with the format an application chose, or 'idle'. With a stream\n"
    "(--h264 or --from-helper), each demand also serves the camera's pipe with the chosen size and rate\n"
    "until the next idle. Runs until N events, SECONDS seconds or an interrupt; exit status 0, or 2 when\n"
    "it could not serve.\n"
    "\n"
    "  --formats LIST       formats WIDTHxHEIGHT@NUM/DEN or WIDTHxHEIGHT@RATE, comma-separated, 1 to 64\n"
    "                       (1280x720@30,640x360@30/1)\n"
    "  --events N           stop after N events\n"
    "  --duration SECONDS   stop after SECONDS seconds\n"
    "  --h264 FILE          stream this H.264 Annex B file from its first IDR picture, one access unit\n"
    "                       per frame at the chosen rate; the file's picture size should be the chosen one\n"
    "  --loop               start the file over at its end (pts keep counting); without it the end of\n"
    "                       the file ends the stream\n"
    "  --from-helper PATH   stream the live H.264 of the helper at PATH, started at the chosen size and\n"
    "                       rate (it inherits this environment: QUORV_WINDOWS_ENCODER, WINSIM_WORLD)\n"
    "  --help               show this text\n";

inline constexpr const char* kCameraUsageHint = "run 'quorv-host camera --help' for the options\n";

struct CameraOptions {
  bool show_help = false;
  std::vector<vcam::CameraFormat> formats;
  std::optional<std::uint64_t> max_events;
  std::optional<std::uint32_t> duration_seconds;
  std::optional<std::string> h264_path;
  bool loop = false;
  std::optional<std::string> helper_path;
};

// The arguments after the word "camera".
std::expected<CameraOptions, Error> parse_camera_options(const std::vector<std::string>& arguments);

}  // namespace quorv::host
