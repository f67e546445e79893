/*
 * Holds the frame server's usage text, the two ways of choosing a media type, and the option
 * values with their defaults. It also declares the parser that fills them.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "windows_virtual_camera_source/shared_config.h"

namespace quorv::frame_server {

inline constexpr const char* kFrameServerUsage =
    "usage: quorv-frame-server [--library PATH] [--list] [--format WxH@NUM/DEN | --format INDEX]\n"
    "                          [--requests N] [--duration SECONDS] [--frames N] [--out FILE] [--png FILE]\n"
    "\n"
    "Plays the camera frame server: loads the camera library, asks its class factory for a media source and\n"
    "prints its media types (--list); or selects one, starts the source, prints every event of the source\n"
    "and its stream ('source MESourceStarted S_OK'), requests samples, stops after SECONDS or N samples,\n"
    "prints the stop events, 'samples N' and the spacing of the sample times, and shuts the source down.\n"
    "Exit status 0; 1 when a call failed, with its HRESULT and the error information the library left, or\n"
    "an output failed; 2 for a bad option.\n"
    "\n"
    "  --library PATH       the camera library (default: quorv_media_device_vcam beside this program)\n"
    "  --list               print the media types; without --format, nothing is started\n"
    "  --format FORMAT      the media type to start: its index, or its visible size and frame rate\n"
    "                       (640x360@30/1, or 640x360@30 for 30/1); default: the current type\n"
    "  --requests N         samples kept requested from the stream (default 4)\n"
    "  --duration SECONDS   how long the stream runs (default 1)\n"
    "  --frames N           request N samples in all and stop as soon as they have arrived\n"
    "  --out FILE           write the visible picture of every sample to FILE as raw NV12, one after\n"
    "                       another, rows packed (play with ffplay -f rawvideo -pixel_format nv12\n"
    "                       -video_size WxH FILE)\n"
    "  --png FILE           save the last sample's visible picture as PNG (BT.709 limited range to RGB)\n"
    "  --help               show this text\n";

inline constexpr const char* kFrameServerUsageHint = "run 'quorv-frame-server --help' for the options\n";

// A media type by its place in the list, or by what it shows.
using FormatChoice = std::variant<std::uint32_t, vcam::CameraFormat>;

struct FrameServerOptions {
  bool show_help = false;
  // When this is unset, default_camera_library_path gives the library next to the program.
  std::optional<std::string> library_path;
  bool list = false;
  // When this is unset, the run starts the media type at index 0.
  std::optional<FormatChoice> format;
  // The number of samples kept outstanding. Each arrived sample is answered by one new request.
  std::uint32_t requests = 4;
  // Seconds the stream runs before Stop. With max_frames the run can end earlier.
  std::uint32_t duration_seconds = 1;
  // When this is unset, requests are not capped and the run ends only when the duration runs out.
  std::optional<std::uint64_t> max_frames;
  std::optional<std::string> out_path;
  std::optional<std::string> png_path;

  // Whether the source is started: always, unless only the list was asked for.
  bool starts() const { return !list || format.has_value(); }
};

std::expected<FrameServerOptions, Error> parse_frame_server_options(
    const std::vector<std::string>& arguments);

}  // namespace quorv::frame_server
