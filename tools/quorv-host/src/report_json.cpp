#include "report_json.h"

#include "control_script.h"
#include "host_summary.h"

namespace quorv::host {
namespace {

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json report_json(const HostReport& report) {
  const StreamStats& stream = report.stream;
  nlohmann::json json;
  json["helper_exit_status"] = report.helper_exit_status;
  json["helper_terminated_after_ms"] = report.helper_terminated_after_ms
                                           ? nlohmann::json(*report.helper_terminated_after_ms)
                                           : nlohmann::json(nullptr);
  json["codec"] = report.format ? nlohmann::json(wgc_ipc::codec_display_name(report.format->codec)) : nullptr;
  json["hdr"] = report.format ? nlohmann::json(report.format->hdr) : nullptr;
  json["stream_file"] = optional_text(report.stream_file);
  json["frames"] = stream.frames;
  json["keyframes"] = stream.keyframes;
  json["bytes"] = stream.bytes;
  json["codec_config_bytes"] = stream.codec_config_bytes;
  const auto rate = stream.average_bits_per_second();
  json["average_bits_per_second"] = rate ? nlohmann::json(*rate) : nlohmann::json(nullptr);
  json["capabilities"] = stream.last_capabilities;
  json["capability_names"] = capability_names(stream.last_capabilities);
  json["gaps"] = nlohmann::json::array();
  for (const auto& gap : stream.gaps) json["gaps"].push_back({{"first", gap.first}, {"last", gap.last}});
  json["first_frame"] = nullptr;
  if (!stream.records.empty()) {
    json["first_frame"] = {{"keyframe", stream.records.front().keyframe},
                           {"codec_config", stream.records.front().codec_config}};
  }
  json["frame_records"] = nlohmann::json::array();
  for (const auto& record : stream.records) {
    json["frame_records"].push_back({{"index", record.index},
                                     {"size", record.size},
                                     {"keyframe", record.keyframe},
                                     {"codec_config", record.codec_config},
                                     {"pts_us", record.pts_us},
                                     {"wall_clock_us", record.wall_clock_us}});
  }
  json["controls_sent"] = nlohmann::json::array();
  for (const auto& sent : report.controls_sent) {
    json["controls_sent"].push_back(
        {{"message", describe_control(sent.scheduled.control)},
         {"at_frame", sent.at_frame},
         {"after_first_frame_ms", sent.after_first_frame ? nlohmann::json(sent.after_first_frame->count())
                                                         : nlohmann::json(nullptr)}});
  }
  json["controls_not_sent"] = nlohmann::json::array();
  for (const auto& pending : report.controls_not_sent)
    json["controls_not_sent"].push_back(describe_scheduled_control(pending));
  json["read_error"] = optional_text(report.read_error);
  json["control_error"] = optional_text(report.control_error);
  json["output_error"] = optional_text(report.output_error);
  return json;
}

}  // namespace quorv::host
