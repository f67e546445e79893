/*
 * Builds and holds the simulated machine's world: display adapters and their outputs, top-level
 * windows, the console session, installed drivers, class-driver behavior and calls that should
 * fail. A world comes from the JSON file named by kWorldVariable, or from DefaultWorld when that
 * variable is unset. parse checks every value and throws BadWorld with the path of the first bad
 * one, which ParseWorld returns as text. Installing a world numbers it, queues its failing calls
 * with FailCall and makes it current. The environment's world is always installed first, on the
 * first CurrentNumberedWorld call. Monitor handles encode the world number, the adapter and the
 * output.
 */
#include "platform/sim/world.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <utility>

#include "platform/sim/call_script.h"

namespace winsim {
namespace {

using nlohmann::json;

// Thrown inside the parser only, carrying the path of the offending value; ParseWorld turns it into its
// error text.
struct BadWorld {
  std::string message;
};

// Every validation failure goes through here. ParseWorld is the only place that catches BadWorld,
// so the first bad value ends the whole parse.
[[noreturn]] void refuse(const std::string& path, const std::string& what) {
  throw BadWorld{path + ": " + what};
}

std::string type_of(const json& value) {
  return value.type_name();
}

// Checks the keys only: it refuses any key outside the list but does not require the listed ones.
// member and contains deal with presence afterwards.
const json& object_at(const json& value, const std::string& path, std::initializer_list<const char*> keys) {
  if (!value.is_object()) refuse(path, "expected an object, found " + type_of(value));
  for (const auto& [key, unused] : value.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) refuse(path, "unknown key \"" + key + "\"");
  }
  return value;
}

// Used for required keys; optional keys are read through contains and at instead.
const json& member(const json& object, const std::string& path, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) refuse(path, std::string("missing key \"") + key + "\"");
  return *found;
}

// Paths read like the JSON itself, as in adapters[0].outputs[1].desktop. An empty parent gives
// just the key.
std::string field_path(const std::string& path, const char* key) {
  return path.empty() ? key : path + "." + key;
}

std::string index_path(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Whole numbers only, within [low, high]: a fractional or out-of-range id is a mistake in the file.
std::int64_t integer(const json& value, const std::string& path, std::int64_t low, std::int64_t high) {
  // A JSON integer may be stored signed or unsigned. Unsigned values are compared with high before
  // conversion, because a value of 2^63 or more would otherwise turn negative and could pass the
  // range check.
  if (!value.is_number_integer()) refuse(path, "expected an integer, found " + type_of(value));
  std::int64_t number;
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(high))
      refuse(path, "out of range [" + std::to_string(low) + ", " + std::to_string(high) + "]");
    number = static_cast<std::int64_t>(u);
  } else {
    number = value.get<std::int64_t>();
  }
  if (number < low || number > high) {
    refuse(path, "out of range [" + std::to_string(low) + ", " + std::to_string(high) + "]");
  }
  return number;
}

std::string text(const json& value, const std::string& path) {
  if (!value.is_string()) refuse(path, "expected a string, found " + type_of(value));
  return value.get<std::string>();
}

bool boolean(const json& value, const std::string& path) {
  if (!value.is_boolean()) refuse(path, "expected true or false, found " + type_of(value));
  return value.get<bool>();
}

const json& array(const json& value, const std::string& path) {
  if (!value.is_array()) refuse(path, "expected an array, found " + type_of(value));
  return value;
}

// allow_empty lets a rectangle have zero width or height, but a right or bottom lying before left
// or top is always refused. For example, [0, 0, 0, 10] is accepted for a window and refused for a
// monitor's desktop.
WorldRect rect(const json& value, const std::string& path, bool allow_empty) {
  if (!value.is_array() || value.size() != 4) refuse(path, "expected [left, top, right, bottom]");
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  WorldRect r{static_cast<std::int32_t>(integer(value[0], index_path(path, 0), kLow, kHigh)),
              static_cast<std::int32_t>(integer(value[1], index_path(path, 1), kLow, kHigh)),
              static_cast<std::int32_t>(integer(value[2], index_path(path, 2), kLow, kHigh)),
              static_cast<std::int32_t>(integer(value[3], index_path(path, 3), kLow, kHigh))};
  const bool empty = r.right <= r.left || r.bottom <= r.top;
  if (r.right < r.left || r.bottom < r.top || (empty && !allow_empty)) {
    refuse(path, "right and bottom must lie beyond left and top");
  }
  return r;
}

WorldOutput output(const json& value, const std::string& path) {
  object_at(value, path,
            {"device_name", "desktop", "refresh_hz", "hdr_supported", "hdr_enabled", "primary", "active"});
  WorldOutput o;
  o.device_name = text(member(value, path, "device_name"), field_path(path, "device_name"));
  if (o.device_name.empty()) refuse(field_path(path, "device_name"), "must not be empty");
  o.desktop = rect(member(value, path, "desktop"), field_path(path, "desktop"), false);
  const json& refresh = member(value, path, "refresh_hz");
  // The negated comparison also refuses NaN, for which every comparison is false; isfinite then
  // refuses infinity.
  if (!refresh.is_number() || !(refresh.get<double>() > 0) || !std::isfinite(refresh.get<double>())) {
    refuse(field_path(path, "refresh_hz"), "expected a positive number");
  }
  o.refresh_hz = refresh.get<double>();
  o.hdr_supported = boolean(member(value, path, "hdr_supported"), field_path(path, "hdr_supported"));
  o.hdr_enabled = boolean(member(value, path, "hdr_enabled"), field_path(path, "hdr_enabled"));
  if (o.hdr_enabled && !o.hdr_supported)
    refuse(field_path(path, "hdr_enabled"), "HDR on a monitor without HDR");
  o.primary = boolean(member(value, path, "primary"), field_path(path, "primary"));
  // Optional, unlike the rest: nearly every monitor of a test world is in use.
  if (value.contains("active")) o.active = boolean(value.at("active"), field_path(path, "active"));
  return o;
}

std::vector<std::string> hardware_encoders(const json& value, const std::string& path) {
  std::vector<std::string> codecs;
  const json& list = array(value, path);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string item_path = index_path(path, i);
    std::string codec = text(list[i], item_path);
    // Codec names must be exactly these lowercase strings, each listed at most once, so the list
    // holds at most three entries.
    if (codec != "h264" && codec != "hevc" && codec != "av1")
      refuse(item_path, "expected \"h264\", \"hevc\" or \"av1\"");
    if (std::find(codecs.begin(), codecs.end(), codec) != codecs.end()) refuse(item_path, "listed twice");
    codecs.push_back(std::move(codec));
  }
  return codecs;
}

WorldAdapter adapter(const json& value, const std::string& path) {
  object_at(
      value, path,
      {"description", "vendor_id", "device_id", "luid_low", "luid_high", "outputs", "hardware_encoders"});
  WorldAdapter a;
  a.description = text(member(value, path, "description"), field_path(path, "description"));
  // Vendor and device IDs are range-checked to 16 bits before the cast, so the cast never
  // truncates.
  a.vendor_id = static_cast<std::uint32_t>(
      integer(member(value, path, "vendor_id"), field_path(path, "vendor_id"), 0, 0xFFFF));
  a.device_id = static_cast<std::uint32_t>(
      integer(member(value, path, "device_id"), field_path(path, "device_id"), 0, 0xFFFF));
  a.luid_low =
      static_cast<std::uint32_t>(integer(member(value, path, "luid_low"), field_path(path, "luid_low"), 0,
                                         std::numeric_limits<std::uint32_t>::max()));
  // The LUID's two halves keep their own types, the low half unsigned and the high half signed;
  // check_whole compares them as that pair.
  a.luid_high = static_cast<std::int32_t>(
      integer(member(value, path, "luid_high"), field_path(path, "luid_high"),
              std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  const std::string outputs_path = field_path(path, "outputs");
  const json& outputs = array(member(value, path, "outputs"), outputs_path);
  for (std::size_t i = 0; i < outputs.size(); ++i)
    a.outputs.push_back(output(outputs[i], index_path(outputs_path, i)));
  if (value.contains("hardware_encoders"))
    a.hardware_encoders =
        hardware_encoders(value.at("hardware_encoders"), field_path(path, "hardware_encoders"));
  return a;
}

WorldWindow window(const json& value, const std::string& path) {
  object_at(value, path, {"title", "rect", "visible"});
  WorldWindow w;
  w.title = text(member(value, path, "title"), field_path(path, "title"));
  w.rect = rect(member(value, path, "rect"), field_path(path, "rect"), true);
  w.visible = boolean(member(value, path, "visible"), field_path(path, "visible"));
  return w;
}

WorldFailingCall failing_call(const json& value, const std::string& path) {
  object_at(value, path, {"call", "error", "nth"});
  WorldFailingCall f;
  f.call = text(member(value, path, "call"), field_path(path, "call"));
  if (f.call.empty()) refuse(field_path(path, "call"), "must name an operation");
  // Error 0 would be a script that does not fail.
  f.error = static_cast<std::uint32_t>(integer(member(value, path, "error"), field_path(path, "error"), 1,
                                               std::numeric_limits<std::uint32_t>::max()));
  if (value.contains("nth")) {
    // nth counts matching calls from 1. When the key is absent, f.nth keeps its default, and add
    // in the call scripts turns 0 into 1.
    f.nth = static_cast<unsigned>(
        integer(value.at("nth"), field_path(path, "nth"), 1, std::numeric_limits<std::int32_t>::max()));
  }
  return f;
}

std::vector<std::string> hardware_ids(const json& value, const std::string& path) {
  const json& ids = array(value, path);
  // An empty list is refused here, and an empty ID string is refused below.
  if (ids.empty()) refuse(path, "a device has at least one hardware ID");
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    texts.push_back(text(ids[i], index_path(path, i)));
    if (texts.back().empty()) refuse(index_path(path, i), "must not be empty");
  }
  return texts;
}

WorldDriver driver(const json& value, const std::string& path) {
  object_at(value, path, {"service", "image", "devices"});
  WorldDriver d;
  d.service = text(member(value, path, "service"), field_path(path, "service"));
  if (d.service.empty()) refuse(field_path(path, "service"), "must not be empty");
  d.image = text(member(value, path, "image"), field_path(path, "image"));
  if (d.image.empty()) refuse(field_path(path, "image"), "must not be empty");
  const std::string devices_path = field_path(path, "devices");
  const json& devices = array(member(value, path, "devices"), devices_path);
  for (std::size_t i = 0; i < devices.size(); ++i)
    d.devices.push_back(hardware_ids(devices[i], index_path(devices_path, i)));
  return d;
}

// true, false, or an object with what the class driver does beyond Windows' own.
std::optional<WorldXusbClassDriver> xusb_class_driver(const json& value, const std::string& path) {
  // false gives no class driver; true gives one carrying only WorldXusbClassDriver's defaults.
  if (value.is_boolean()) return value.get<bool>() ? std::optional(WorldXusbClassDriver{}) : std::nullopt;
  if (!value.is_object()) refuse(path, "expected true, false or an object, found " + type_of(value));
  object_at(value, path, {"start_rumble"});
  WorldXusbClassDriver binding;
  if (value.contains("start_rumble")) {
    const std::string rumble_path = field_path(path, "start_rumble");
    const json& rumble = value.at("start_rumble");
    // start_rumble must be exactly two values, each from 0 to 255.
    if (!rumble.is_array() || rumble.size() != 2) refuse(rumble_path, "expected [large, small]");
    binding.start_rumble = std::array<std::uint8_t, 2>{
        static_cast<std::uint8_t>(integer(rumble[0], index_path(rumble_path, 0), 0, 0xFF)),
        static_cast<std::uint8_t>(integer(rumble[1], index_path(rumble_path, 1), 0, 0xFF))};
  }
  return binding;
}

WorldHidOperation hid_operation(const json& value, const std::string& path) {
  object_at(value, path, {"type", "report_id", "length", "bytes"});
  static constexpr std::pair<const char*, WorldHidOperationType> kTypes[] = {
      {"get_feature", WorldHidOperationType::GetFeature},
      {"set_feature", WorldHidOperationType::SetFeature},
      {"write_report", WorldHidOperationType::WriteReport},
      {"get_input_report", WorldHidOperationType::GetInputReport}};
  const std::string type_path = field_path(path, "type");
  const std::string type = text(member(value, path, "type"), type_path);
  const auto known = std::find_if(std::begin(kTypes), std::end(kTypes),
                                  [&](const auto& each) { return type == each.first; });
  if (known == std::end(kTypes))
    refuse(type_path, "expected get_feature, set_feature, write_report or get_input_report");
  WorldHidOperation operation;
  operation.type = known->second;
  // Report ID 0 is accepted here, unlike in a report descriptor.
  operation.report_id = static_cast<std::uint8_t>(
      integer(member(value, path, "report_id"), field_path(path, "report_id"), 0, 0xFF));
  // Get operations say how much they ask for, the others what they send.
  const bool gets = operation.type == WorldHidOperationType::GetFeature ||
                    operation.type == WorldHidOperationType::GetInputReport;
  // Get operations require a length from 1 to 65535 and refuse bytes. The other operations refuse
  // length and take it from bytes, so [2, 1] gives length 2.
  if (gets) {
    if (value.contains("bytes")) refuse(field_path(path, "bytes"), "a get operation sends no bytes");
    operation.length = static_cast<std::uint32_t>(
        integer(member(value, path, "length"), field_path(path, "length"), 1, 0xFFFF));
    return operation;
  }
  if (value.contains("length")) refuse(field_path(path, "length"), "the bytes give the length");
  const std::string bytes_path = field_path(path, "bytes");
  const json& bytes = array(member(value, path, "bytes"), bytes_path);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    operation.bytes.push_back(
        static_cast<std::uint8_t>(integer(bytes[i], index_path(bytes_path, i), 0, 0xFF)));
  operation.length = static_cast<std::uint32_t>(operation.bytes.size());
  return operation;
}

// true (the default script), false, or an object with the operations to send.
std::optional<WorldVhfHidClass> vhf_hid_class(const json& value, const std::string& path) {
  // true installs DefaultVhfHidClass. An object replaces the default operations entirely, so an
  // empty list gives a class with no operations.
  if (value.is_boolean()) return value.get<bool>() ? std::optional(DefaultVhfHidClass()) : std::nullopt;
  if (!value.is_object()) refuse(path, "expected true, false or an object, found " + type_of(value));
  object_at(value, path, {"operations"});
  WorldVhfHidClass hid_class;
  const std::string operations_path = field_path(path, "operations");
  const json& operations = array(member(value, path, "operations"), operations_path);
  for (std::size_t i = 0; i < operations.size(); ++i)
    hid_class.operations.push_back(hid_operation(operations[i], index_path(operations_path, i)));
  return hid_class;
}

// Rules that span objects: what DXGI and the display configuration would never report.
void check_whole(const World& world) {
  // Device names must be unique across all adapters, not just within one.
  std::set<std::string> names;
  std::set<std::pair<std::uint32_t, std::int32_t>> luids;
  int primaries = 0;
  const WorldOutput* primary = nullptr;
  std::string primary_path;
  for (std::size_t a = 0; a < world.adapters.size(); ++a) {
    const WorldAdapter& adapter = world.adapters[a];
    const std::string path = index_path("adapters", a);
    // emplace's second member is false when the pair is already present, which is how a repeated
    // LUID is found.
    if (!luids.emplace(adapter.luid_low, adapter.luid_high).second)
      refuse(path, "another adapter has this LUID");
    for (std::size_t o = 0; o < adapter.outputs.size(); ++o) {
      const WorldOutput& output = adapter.outputs[o];
      const std::string output_path = index_path(path + ".outputs", o);
      if (!names.insert(output.device_name).second) {
        refuse(output_path + ".device_name", "\"" + output.device_name + "\" names another output too");
      }
      if (output.primary) {
        ++primaries;
        primary = &output;
        primary_path = output_path;
      }
    }
  }
  // A world with no outputs needs no primary, but any world with outputs needs exactly one.
  if (!names.empty() && primaries != 1) {
    refuse("adapters", "exactly one output is primary, found " + std::to_string(primaries));
  }
  // The primary monitor's top-left corner is the origin of desktop coordinates.
  if (primary != nullptr && (primary->desktop.left != 0 || primary->desktop.top != 0)) {
    refuse(primary_path + ".desktop", "the primary output starts at 0, 0");
  }
}

World parse(std::string_view document) {
  json root;
  try {
    // nlohmann::json errors are caught here, so malformed text also comes back as a BadWorld
    // message.
    root = json::parse(document);
  } catch (const json::exception& error) {
    throw BadWorld{std::string("not JSON: ") + error.what()};
  }
  object_at(root, "world",
            {"adapters", "windows", "console_session", "failing_calls", "drivers", "xusb_class_driver",
             "vhf_hid_class"});
  World world;
  // adapters, windows and console_session are required. failing_calls, drivers, xusb_class_driver
  // and vhf_hid_class may be left out.
  const json& adapters = array(member(root, "world", "adapters"), "adapters");
  for (std::size_t i = 0; i < adapters.size(); ++i)
    world.adapters.push_back(adapter(adapters[i], index_path("adapters", i)));
  const json& windows = array(member(root, "world", "windows"), "windows");
  // The count is checked before any window is parsed.
  if (windows.size() > kMaxWorldWindows) refuse("windows", "more than " + std::to_string(kMaxWorldWindows));
  for (std::size_t i = 0; i < windows.size(); ++i)
    world.windows.push_back(window(windows[i], index_path("windows", i)));
  const json& session = member(root, "world", "console_session");
  // The key must be present even when there is no session; only its value may be null.
  if (!session.is_null()) {
    // 0xFFFFFFFF is what WTSGetActiveConsoleSessionId answers when there is no session; null says that.
    world.console_session = static_cast<std::uint32_t>(integer(session, "console_session", 0, 0xFFFFFFFE));
  }
  if (root.contains("failing_calls")) {
    const json& failing = array(root.at("failing_calls"), "failing_calls");
    for (std::size_t i = 0; i < failing.size(); ++i) {
      world.failing_calls.push_back(failing_call(failing[i], index_path("failing_calls", i)));
    }
  }
  if (root.contains("drivers")) {
    const json& drivers = array(root.at("drivers"), "drivers");
    std::set<std::string> services;
    for (std::size_t i = 0; i < drivers.size(); ++i) {
      world.drivers.push_back(driver(drivers[i], index_path("drivers", i)));
      // Service names must be unique across drivers, and a repeat is reported at the later driver.
      if (!services.insert(world.drivers.back().service).second)
        refuse(index_path("drivers", i) + ".service", "another driver has this service name");
    }
  }
  // A machine with a driver installed has Windows' class driver too, unless the world says otherwise.
  if (root.contains("xusb_class_driver")) {
    world.xusb_class_driver = xusb_class_driver(root.at("xusb_class_driver"), "xusb_class_driver");
  } else if (!world.drivers.empty()) {
    world.xusb_class_driver = WorldXusbClassDriver{};
  }
  if (root.contains("vhf_hid_class"))
    world.vhf_hid_class = vhf_hid_class(root.at("vhf_hid_class"), "vhf_hid_class");
  // Rules that span objects run last, so an error in a single value is reported before any of
  // them.
  check_whole(world);
  return world;
}

// Each failing call becomes one FailCall script, appended after any scripts already queued for the
// same operation.
void apply_failing_calls(const World& world) {
  for (const WorldFailingCall& f : world.failing_calls) FailCall(f.call, f.error, CallMatch{.nth = f.nth});
}

// Every world this process has had stays alive, so a reference from CurrentWorld() survives a later SetWorld
// on another thread; tests set a handful.
struct Worlds {
  std::mutex mutex;
  // Owns every installed world. Entries are never removed, so the pointer in current and
  // references already handed out stay valid.
  std::vector<std::unique_ptr<detail::NumberedWorld>> all;
  // CurrentNumberedWorld reads this without the mutex; the release store in install pairs with its
  // acquire load, so a reader sees a fully built world.
  std::atomic<const detail::NumberedWorld*> current{nullptr};

  void install(World world) {
    std::lock_guard lock(mutex);
    auto numbered = std::make_unique<detail::NumberedWorld>(detail::NumberedWorld{std::move(world), 0});
    // Numbers start at 1 and follow install order, so the environment's world is 1 and the first
    // SetWorld world is 2.
    numbered->number = static_cast<std::uint32_t>(all.size() + 1);
    all.push_back(std::move(numbered));
    // The scripts are registered before the world is published as current.
    apply_failing_calls(all.back()->world);
    current.store(all.back().get(), std::memory_order_release);
  }
};

Worlds& worlds() {
  // Never deleted, like the call-script registry, so worlds stay reachable while static objects
  // are torn down at exit.
  static auto* instance = new Worlds;
  return *instance;
}

// An unreadable or invalid file ends the process with kBadWorldExitStatus, after printing a
// message to stderr that names the variable and the path. It never falls back to the default
// world.
World load_from_environment() {
  const char* path = std::getenv(kWorldVariable);
  if (path == nullptr) return DefaultWorld();
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  if (file) content << file.rdbuf();
  if (!file) {
    std::fprintf(stderr, "%s=%s: cannot read the world file\n", kWorldVariable, path);
    std::exit(kBadWorldExitStatus);
  }
  auto world = ParseWorld(content.str());
  if (!world) {
    std::fprintf(stderr, "%s=%s: %s\n", kWorldVariable, path, world.error().c_str());
    std::exit(kBadWorldExitStatus);
  }
  return std::move(*world);
}

}  // namespace

// Used when the environment variable is unset: one adapter with one primary 1920 by 1080 output at
// the origin, one visible full-screen window, and console session 1.
World DefaultWorld() {
  World world;
  world.adapters.push_back(WorldAdapter{.description = "Stand-in display adapter",
                                        .vendor_id = 0x1414,
                                        .device_id = 0x008C,
                                        .luid_low = 0x0000D2A1,
                                        .luid_high = 0,
                                        .outputs = {WorldOutput{.device_name = "\\\\.\\DISPLAY1",
                                                                .desktop = {0, 0, 1920, 1080},
                                                                .refresh_hz = 60,
                                                                .hdr_supported = false,
                                                                .hdr_enabled = false,
                                                                .primary = true}}});
  world.windows.push_back(
      WorldWindow{.title = "Program Manager", .rect = {0, 0, 1920, 1080}, .visible = true});
  world.console_session = 1;
  // The program's own installation: a driver image beside it is installed, so that a tool built with
  // its driver works without a world file.
  std::error_code error;
  // /proc/self/exe gives the running program's path. If it cannot be read, or no regular file with
  // the image name sits beside the program, the default world has no drivers, no class driver and
  // no VHF HID class.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto image = program.parent_path() / kDefaultGamepadDriverImage;
    if (std::filesystem::is_regular_file(image, error)) {
      world.drivers.push_back(
          WorldDriver{.service = "QuorvGamepad",
                      .image = image.string(),
                      .devices = {{"ROOT\\QuorvGamepadXusb"}, {"ROOT\\QuorvGamepadHid"}}});
      // A parsed world with drivers but no xusb_class_driver key gets an empty binding; this one
      // also starts with kDefaultStartRumble.
      world.xusb_class_driver = WorldXusbClassDriver{.start_rumble = kDefaultStartRumble};
      world.vhf_hid_class = DefaultVhfHidClass();
    }
  }
  return world;
}

// Each entry is type, report ID, length and bytes. Set and write entries list exactly as many
// bytes as their length, and get entries list none, the same shape hid_operation produces.
WorldVhfHidClass DefaultVhfHidClass() {
  using enum WorldHidOperationType;
  return WorldVhfHidClass{.operations = {{GetFeature, 3, 3, {}},
                                         {SetFeature, 3, 3, {0x03, 0x10, 0x20}},
                                         {WriteReport, 2, 2, {0x02, 0x01}},
                                         {GetInputReport, 1, 5, {}}}};
}

// Returns parse's result, or the path-tagged message from BadWorld as the unexpected value.
std::expected<World, std::string> ParseWorld(std::string_view json_text) {
  try {
    return parse(json_text);
  } catch (const BadWorld& bad) {
    return std::unexpected(bad.message);
  }
}

// The reference stays valid after later SetWorld calls, though it then names an older world.
const World& CurrentWorld() {
  return detail::CurrentNumberedWorld().world;
}

void SetWorld(World world) {
  // The process's own world is loaded first, so that a later first use does not replace the test's.
  static_cast<void>(CurrentWorld());
  worlds().install(std::move(world));
}

namespace {

// Monitor handles look like Windows' own: 32-bit values with the low bit set. The world number takes bits
// 20 to 30, the adapter bits 12 to 19 and the output bits 1 to 11.
constexpr std::uintptr_t kMonitorTag = 1;
// These limits come from the bit fields, 8 bits for the adapter and 11 for the output. The top
// value of each field is refused too, so adapters run 0 to 254 and outputs 0 to 2046.
constexpr std::size_t kMaxAdapters = 0xFF;
constexpr std::size_t kMaxOutputs = 0x7FF;

// World number 1 gives (1 % 0x7FE + 1) << 20 = 0x200000. The field cycles through 1 to 0x7FE and
// is never 0, and world numbers 0x7FE apart produce the same bits.
std::uintptr_t monitor_world_bits(std::uint32_t number) {
  return static_cast<std::uintptr_t>(number % 0x7FE + 1) << 20;
}

}  // namespace

std::uintptr_t WorldMonitorValue(WorldOutputPlace place) {
  const auto& numbered = detail::CurrentNumberedWorld();
  const auto& adapters = numbered.world.adapters;
  if (place.adapter >= adapters.size() || place.adapter >= kMaxAdapters) return 0;
  if (place.output >= adapters[place.adapter].outputs.size() || place.output >= kMaxOutputs) return 0;
  // World 1, adapter 1 and output 2 give 0x200000 | 0x1000 | 0x4 | 1 = 0x201005. A place outside
  // the current world, or beyond the fields, gives 0.
  return monitor_world_bits(numbered.number) | (place.adapter << 12) | (place.output << 1) | kMonitorTag;
}

std::optional<WorldOutputPlace> WorldOutputOfMonitor(std::uintptr_t value) {
  const auto& numbered = detail::CurrentNumberedWorld();
  // A value without the tag bit, or with world bits other than the current world's, is rejected,
  // so handles from a replaced world usually stop resolving.
  if ((value & kMonitorTag) == 0 ||
      (value & ~std::uintptr_t{0xFFFFF}) != monitor_world_bits(numbered.number)) {
    return std::nullopt;
  }
  // The fields are read back with the same shifts and masks WorldMonitorValue uses. A value that
  // passes the world check can still name a place the world lacks, which is checked next.
  const WorldOutputPlace place{(value >> 12) & 0xFF, (value >> 1) & 0x7FF};
  const auto& adapters = numbered.world.adapters;
  if (place.adapter >= adapters.size() || place.output >= adapters[place.adapter].outputs.size()) {
    return std::nullopt;
  }
  return place;
}

// Scans adapters, then their outputs, in order; check_whole leaves exactly one primary in any
// parsed world that has outputs.
std::optional<WorldOutputPlace> WorldPrimaryOutput() {
  const auto& adapters = CurrentWorld().adapters;
  for (std::size_t a = 0; a < adapters.size(); ++a) {
    for (std::size_t o = 0; o < adapters[a].outputs.size(); ++o) {
      if (adapters[a].outputs[o].primary) return WorldOutputPlace{a, o};
    }
  }
  return std::nullopt;
}

namespace detail {

const NumberedWorld& CurrentNumberedWorld() {
  // The function-local static runs the environment load exactly once, even when first callers
  // race. A bad world file exits the process here.
  static const bool loaded = [] {
    worlds().install(load_from_environment());
    return true;
  }();
  static_cast<void>(loaded);
  // By this point install has stored at least one world, so current is not null.
  return *worlds().current.load(std::memory_order_acquire);
}

}  // namespace detail
}  // namespace winsim
