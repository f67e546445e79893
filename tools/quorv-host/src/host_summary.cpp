#include "host_summary.h"

#include <cstdio>

#include "contract/encoder_capabilities.h"
#include "control_script.h"

namespace quorv::host {
namespace {

std::string yes_no(bool value) {
  return value ? "yes" : "no";
}

std::string gap_text(const IndexGap& gap) {
  if (gap.first == gap.last) return std::to_string(gap.first);
  return std::to_string(gap.first) + "-" + std::to_string(gap.last);
}

std::string capabilities_line(std::uint32_t word) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(word));
  std::string text;
  for (const auto& name : capability_names(word)) text += name + " ";
  return (text.empty() ? std::string("none ") : text) + "(" + hex + ")";
}

std::string sent_line(const SentControl& sent) {
  std::string text =
      "  " + describe_control(sent.scheduled.control) + " at frame " + std::to_string(sent.at_frame);
  if (sent.after_first_frame)
    text += ", " + std::to_string(sent.after_first_frame->count()) + " ms after the first frame";
  return text + "\n";
}

}  // namespace

std::vector<std::string> capability_names(std::uint32_t word) {
  const auto caps = encode::unpack_packet_capabilities(word);
  const std::pair<bool, const char*> flags[] = {
      {caps.reference_invalidation, "reference_invalidation"},
      {caps.long_term_references, "long_term_references"},
      {caps.hardware_encoder, "hardware_encoder"},
      {caps.keyframe_requests, "keyframe_requests"},
      {caps.reserved, "reserved"},
      {caps.rate_control_changes, "rate_control_changes"},
  };
  std::vector<std::string> names;
  for (const auto& [set, name] : flags) {
    if (set) names.emplace_back(name);
  }
  return names;
}

std::string summarize(const HostReport& report) {
  const StreamStats& stream = report.stream;
  std::string text = "helper exit status: " + std::to_string(report.helper_exit_status) + "\n";
  if (report.helper_terminated_after_ms) {
    text = "helper did not exit within " + std::to_string(*report.helper_terminated_after_ms) +
           " ms after the control pipe closed; terminated with exit status " +
           std::to_string(report.helper_exit_status) + "\n";
  }
  if (report.format) text += "stream: " + describe(*report.format) + "\n";
  if (report.stream_file) text += "stream file: " + *report.stream_file + "\n";
  text += "frames: " + std::to_string(stream.frames) + " (keyframes " + std::to_string(stream.keyframes) +
          ", bytes " + std::to_string(stream.bytes) + ", codec config bytes " +
          std::to_string(stream.codec_config_bytes) + ")\n";
  if (const auto rate = stream.average_bits_per_second()) {
    char line[64];
    std::snprintf(line, sizeof line, "average bit rate: %.1f kbit/s\n", *rate / 1000);
    text += line;
  }
  if (!stream.records.empty()) {
    const FrameRecord& first = stream.records.front();
    text += "first frame: index " + std::to_string(first.index) + ", keyframe " + yes_no(first.keyframe) +
            ", codec config " + yes_no(first.codec_config) + "\n";
    text += "last frame index: " + std::to_string(stream.records.back().index) + "\n";
    text += "capabilities: " + capabilities_line(stream.last_capabilities) + "\n";
    std::string gaps;
    for (const auto& gap : stream.gaps) gaps += (gaps.empty() ? "" : ", ") + gap_text(gap);
    text += "frame index gaps: " + (gaps.empty() ? std::string("none") : gaps) + "\n";
  }
  text += "control messages sent: " + std::to_string(report.controls_sent.size()) + "\n";
  for (const auto& sent : report.controls_sent) text += sent_line(sent);
  for (const auto& pending : report.controls_not_sent)
    text += "control message not sent: " + describe_scheduled_control(pending) + "\n";
  if (report.control_error) text += "control pipe: " + *report.control_error + "\n";
  if (report.read_error) text += "frame pipe: " + *report.read_error + "\n";
  if (report.output_error) text += "output: " + *report.output_error + "\n";
  return text;
}

}  // namespace quorv::host
