#pragma once

// The stand-in's machine: display adapters and their monitors, top-level windows, the console session and
// the calls that fail. Every stand-in area reads it from here, so a process started from outside (the
// helper under the reference host, a test) sees the machine its starter described. The JSON form is
// documented in README.md ("The stand-in world"). System code never includes this header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winsim {

// The environment variable that names the world file.
inline constexpr const char* kWorldVariable = "WINSIM_WORLD";
// Exit status of a process whose world file cannot be read or is not a valid world.
inline constexpr int kBadWorldExitStatus = 3;

// Desktop coordinates, right and bottom exclusive, as a Windows RECT.
struct WorldRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const WorldRect&, const WorldRect&) = default;
};

struct WorldOutput {
  std::string device_name;  // "\\.\DISPLAY1"
  WorldRect desktop;
  double refresh_hz = 60;
  bool hdr_supported = false;
  bool hdr_enabled = false;
  bool primary = false;
  // Part of the active display topology. A connected monitor that is switched off in the display settings
  // is still an output of its adapter, but no active display path leads to it.
  bool active = true;
  friend bool operator==(const WorldOutput&, const WorldOutput&) = default;
};

struct WorldAdapter {
  std::string description;
  std::uint32_t vendor_id = 0;  // PCI ids: 16 bits
  std::uint32_t device_id = 0;
  std::uint32_t luid_low = 0;
  std::int32_t luid_high = 0;
  std::vector<WorldOutput> outputs;
  // The hardware video encoders its driver registers with Media Foundation, by codec: "h264", "hevc",
  // "av1", each at most once. A world file that leaves the key out gets all three.
  std::vector<std::string> hardware_encoders = {"h264", "hevc", "av1"};
  friend bool operator==(const WorldAdapter&, const WorldAdapter&) = default;
};

// A top-level window.
struct WorldWindow {
  std::string title;  // UTF-8
  WorldRect rect;
  bool visible = true;
  friend bool operator==(const WorldWindow&, const WorldWindow&) = default;
};

// Applied through FailCall when the world is loaded.
struct WorldFailingCall {
  std::string call;
  std::uint32_t error = 0;
  unsigned nth = 1;
  friend bool operator==(const WorldFailingCall&, const WorldFailingCall&) = default;
};

// A driver the machine has installed: the I/O manager loads its image under the service name, and Plug
// and Play adds each of its root devices, given by its hardware IDs, on the process's first use of a
// device (the first CreateFileW on a device path or SetupDiGetClassDevsW).
struct WorldDriver {
  std::string service;
  std::string image;  // path of the driver's shared library
  std::vector<std::vector<std::string>> devices;
  friend bool operator==(const WorldDriver&, const WorldDriver&) = default;
};

// Windows' class driver of XUSB pads, bound to every child device with the compatible ID
// "USB\MS_COMP_XUSB10": it starts the pad, gives it the lowest free player slot and lights that LED, as
// Windows does. A world may have it also start the pad's motors, so that a host sees a rumble command
// without a game.
struct WorldXusbClassDriver {
  std::optional<std::array<std::uint8_t, 2>> start_rumble;  // large and small motor
  friend bool operator==(const WorldXusbClassDriver&, const WorldXusbClassDriver&) = default;
};

// One operation Windows' HID class sends to a started virtual HID device: for get operations a buffer of
// `length` bytes, for set-feature and write-report the report `bytes`.
enum class WorldHidOperationType { GetFeature, SetFeature, WriteReport, GetInputReport };
struct WorldHidOperation {
  WorldHidOperationType type = WorldHidOperationType::GetFeature;
  std::uint8_t report_id = 0;
  std::uint32_t length = 0;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const WorldHidOperation&, const WorldHidOperation&) = default;
};

// Windows' HID class above every virtual HID device a source driver starts through VHF: it reads the
// device's input reports and sends it these operations one after the other, each waiting for its
// completion, and writes what it read and each operation's outcome to stderr (the stand-in's event log),
// so that a program's run shows what Windows saw.
struct WorldVhfHidClass {
  std::vector<WorldHidOperation> operations;
  friend bool operator==(const WorldVhfHidClass&, const WorldVhfHidClass&) = default;
};

// Window handles carry a window's place in the Z order in 14 bits, which bounds a world's windows; a world
// set from code with more shows only the first ones.
inline constexpr std::size_t kMaxWorldWindows = 0x3FFF;

struct World {
  std::vector<WorldAdapter> adapters;
  std::vector<WorldWindow> windows;  // Z order, top first
  std::optional<std::uint32_t> console_session;
  std::vector<WorldFailingCall> failing_calls;
  std::vector<WorldDriver> drivers;
  // Absent: no class driver binds to pads.
  std::optional<WorldXusbClassDriver> xusb_class_driver;
  // Absent: virtual HID devices have no scripted HID class above them.
  std::optional<WorldVhfHidClass> vhf_hid_class;
  friend bool operator==(const World&, const World&) = default;
};

// Where an output sits in a world: its adapter's index and its index on that adapter.
struct WorldOutputPlace {
  std::size_t adapter = 0;
  std::size_t output = 0;
  friend bool operator==(const WorldOutputPlace&, const WorldOutputPlace&) = default;
};

// The value of a monitor handle (HMONITOR) of the current world's output at this place, or 0 when there
// is no such output. Every stand-in area that hands out or takes monitor handles (windowing, DXGI output
// descriptions, capture items) goes through these two, so the same monitor has the same handle
// everywhere; a handle kept across SetWorld names no monitor of the new world.
std::uintptr_t WorldMonitorValue(WorldOutputPlace place);
// The output a monitor handle value names in the current world.
std::optional<WorldOutputPlace> WorldOutputOfMonitor(std::uintptr_t value);
// The primary output of the current world, if it has outputs.
std::optional<WorldOutputPlace> WorldPrimaryOutput();

// The machine of a process without WINSIM_WORLD: one adapter with one 1920x1080 60 Hz primary monitor
// without HDR, console session 1 and the shell's desktop window covering the monitor. When the gamepad
// driver's image (kDefaultGamepadDriverImage) lies beside the program, the machine has that driver
// installed with its bus device and its virtual HID control device, the XUSB class driver, which also
// starts each pad's motors at kDefaultStartRumble, and the HID class with DefaultVhfHidClass().
World DefaultWorld();

// What the default world's HID class sends each virtual HID device, made for a device with numbered
// reports: get feature 3 (3 bytes), set feature 3 (03 10 20), output report 2 (02 01), get input report 1
// (5 bytes).
WorldVhfHidClass DefaultVhfHidClass();

inline constexpr const char* kDefaultGamepadDriverImage = "QuorvGamepad.so";
inline constexpr std::array<std::uint8_t, 2> kDefaultStartRumble = {0x40, 0xC0};

// Reads a world document; the error names the offending field by its path ("adapters[0].vendor_id").
std::expected<World, std::string> ParseWorld(std::string_view json);

// The world of this process, loaded on first use from the file WINSIM_WORLD names, or the default. A file
// that cannot be read or parsed ends the process with kBadWorldExitStatus and the reason on stderr: a
// broken test world must not quietly become the default machine. Thread-safe; the reference stays valid
// for the life of the process, even after SetWorld.
const World& CurrentWorld();

// Replaces this process's world (for tests) and applies its failing calls.
void SetWorld(World world);

}  // namespace winsim

namespace winsim::detail {

// The current world with its number, which grows with every SetWorld, so that stand-in areas can tell
// values they handed out from an earlier world (window handles) from the current one's.
struct NumberedWorld {
  World world;
  std::uint32_t number = 0;
};
const NumberedWorld& CurrentNumberedWorld();

}  // namespace winsim::detail
