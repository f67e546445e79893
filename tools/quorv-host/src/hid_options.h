/*
 * Describes the `hid` command to the rest of the host: its usage text, the configure flag bits
 * sent to the driver, and HidOptions with the defaults a run starts from. parse_hid_options fills
 * HidOptions from the arguments. The session reads operations as a bit mask made from these flags,
 * and it also tests the input-on-demand bit to choose how input reports are delivered.
 */
#pragma once

// `quorv-host hid`: the host service's side of the gamepad driver's virtual HID control device.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace quorv::host {

// The defaults and limits stated here are the initial values in HidOptions and the checks in
// parse_hid_options; changing one means changing the text with it.
inline constexpr const char* kHidUsage =
    "usage: quorv-host hid (--descriptor FILE | --descriptor-hex FILE) [--vendor ID] [--product ID]\n"
    "                      [--version N] [--operations LIST] [--script FILE] [--rules FILE]\n"
    "                      [--answers N] [--duration MS]\n"
    "       quorv-host hid --demo\n"
    "\n"
    "Opens \\\\.\\QuorvGamepad, creates and starts one virtual HID device with this report descriptor and\n"
    "IDs, sends it the script's input reports on time and answers the HID operations Windows sends it,\n"
    "then removes it by closing the handle. Lines on stdout:\n"
    "  device VVVV:PPPP version 0xNNNN started | input at MSms [BYTES] |\n"
    "  operation ID TYPE report R length L [BYTES] | answer ID ok [BYTES] | answer ID status 0xSSSSSSSS |\n"
    "  device removed | sent N input reports, answered M operations\n"
    "A failing answer or input report is printed on stderr and the run goes on. Exit status 0, or 2 when\n"
    "an option or file is wrong or setting up the device or waiting for operations fails.\n"
    "\n"
    "  --descriptor FILE      the report descriptor, raw bytes\n"
    "  --descriptor-hex FILE  the report descriptor as hex bytes (\"05 01 09 02 ...\", '#' comment lines)\n"
    "  --vendor ID            vendor ID, decimal or 0x hex up to 0xFFFF (default 0x1234)\n"
    "  --product ID           product ID (default 0x5678)\n"
    "  --version N            version number (default 0x0100)\n"
    "  --operations LIST      the operations answered, comma-separated from get-feature, set-feature,\n"
    "                         write, input-on-demand, or none (default get-feature,set-feature,write);\n"
    "                         input-on-demand also sends the script's reports as answers to Windows'\n"
    "                         ready-for-input notifications instead of writing them\n"
    "  --script FILE          input reports, one a line in time order: at MSms BYTES\n"
    "  --rules FILE           answers, one a line: TYPE REPORT_ID STATUS [BYTES] with TYPE get-feature,\n"
    "                         set-feature, write or get-input and STATUS ok or an NTSTATUS (0xC00000BB);\n"
    "                         without a rule a get is answered with zeros of the asked length, the others\n"
    "                         with success\n"
    "  --answers N            stop once N operations are answered (and the script is sent)\n"
    "  --duration MS          stop MS milliseconds after the start at the latest; without it the run ends\n"
    "                         with the script and --answers, or after 2000 ms when neither is given\n"
    "  --demo                 a mouse-like device with a feature and an output report, a few reports and\n"
    "                         answers of its own, until 4 operations are answered (at most 10000 ms)\n"
    "  --help                 show this text\n";

// Shorter text for an error, pointing at the full usage.
inline constexpr const char* kHidUsageHint = "run 'quorv-host hid --help' for the options\n";

// The configure flags (QUORV_HID_FLAG_*).
inline constexpr std::uint32_t kHidGetFeature = 0x1;
// The feature and write bits carry the same values as the matching HidOperationType members (1, 2,
// 4).
inline constexpr std::uint32_t kHidSetFeature = 0x2;
inline constexpr std::uint32_t kHidWriteReport = 0x4;
// With this bit the session holds back script reports until id 0 ready notifications arrive, then
// completes those notifications with the reports instead of writing them.
inline constexpr std::uint32_t kHidInputOnDemand = 0x8;

// One run's settings; everything the parser does not set keeps the default shown here.
struct HidOptions {
  // When true, the parser returns at once and every other field keeps its default.
  bool show_help = false;
  bool demo = false;
  // Required unless --demo is given; which of the two descriptor flags set it is told by
  // descriptor_is_hex.
  std::optional<std::string> descriptor_path;
  bool descriptor_is_hex = false;
  std::uint16_t vendor_id = 0x1234;
  std::uint16_t product_id = 0x5678;
  std::uint16_t version = 0x0100;
  // 0x7: every operation but input on demand.
  std::uint32_t operations = kHidGetFeature | kHidSetFeature | kHidWriteReport;
  // Its mere presence counts as a goal in the session's finish test, even when the script holds no
  // reports.
  std::optional<std::string> script_path;
  std::optional<std::string> rules_path;
  // Empty means no goal of answers; the finish test counts it as zero.
  std::optional<std::uint64_t> answers;
  // Empty means the run has no time bound, unless the parser filled in 2000 ms.
  std::optional<std::uint64_t> duration_ms;
};

// The arguments after the word "hid". --demo sets the device, operations and answers of the demo.
std::expected<HidOptions, Error> parse_hid_options(const std::vector<std::string>& arguments);

}  // namespace quorv::host
