#pragma once

// What user mode knows of the gamepad bus: the interface class it finds the bus by, the I/O controls and
// the buffers they carry. Shared by the driver and its callers; the includer brings the base types,
// GUID and CTL_CODE (the kernel's <ntddk.h>, or <windows.h> with <winioctl.h> in user mode). Every
// buffer is little-endian with the sizes and offsets asserted below, the same in 32- and 64-bit callers.

// {CB3F0F43-7265-4DDD-9B76-4F6A63AC2A3D}
inline constexpr GUID GUID_DEVINTERFACE_QUORV_XUSB_BUS = {
    0xCB3F0F43, 0x7265, 0x4DDD, {0x9B, 0x76, 0x4F, 0x6A, 0x63, 0xAC, 0x2A, 0x3D}};

inline constexpr ULONG IOCTL_QUORV_XUSB_PLUGIN =
    CTL_CODE(FILE_DEVICE_BUS_EXTENDER, 0x900, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
inline constexpr ULONG IOCTL_QUORV_XUSB_REPORT =
    CTL_CODE(FILE_DEVICE_BUS_EXTENDER, 0x901, METHOD_BUFFERED, FILE_WRITE_ACCESS);
inline constexpr ULONG IOCTL_QUORV_XUSB_GET_STATE =
    CTL_CODE(FILE_DEVICE_BUS_EXTENDER, 0x902, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
static_assert(IOCTL_QUORV_XUSB_PLUGIN == 0x002AE400);
static_assert(IOCTL_QUORV_XUSB_REPORT == 0x002AA404);
static_assert(IOCTL_QUORV_XUSB_GET_STATE == 0x002AE408);

inline constexpr ULONG QUORV_XUSB_VERSION = 0x00010000;

// Starts every buffer; alone it is the plug-in and get-state input.
struct QUORV_XUSB_HEADER {
  ULONG Version;
  ULONG Size;  // of the whole buffer structure
};

// The XInput gamepad layout; the driver stores and forwards these 12 bytes without reading them.
#pragma pack(push, 1)
struct XUSB_REPORT {
  USHORT Buttons;
  UCHAR LeftTrigger;
  UCHAR RightTrigger;
  SHORT LeftThumbX;
  SHORT LeftThumbY;
  SHORT RightThumbX;
  SHORT RightThumbY;
};
#pragma pack(pop)

struct QUORV_XUSB_REPORT_REQUEST {
  QUORV_XUSB_HEADER Header;
  XUSB_REPORT Report;
};

struct QUORV_XUSB_STATE {
  ULONG Version;
  ULONG Size;
  LONG LedSlot;  // -1 until the class driver sets a player LED, then 0 to 3
  ULONG Reserved0;
  ULONGLONG OutputSequence;  // moves whenever an LED or rumble command arrives
  UCHAR LargeMotor;
  UCHAR SmallMotor;
  UCHAR Reserved1[6];
};

static_assert(sizeof(QUORV_XUSB_HEADER) == 8);
static_assert(sizeof(XUSB_REPORT) == 12);
static_assert(sizeof(QUORV_XUSB_REPORT_REQUEST) == 20);
static_assert(FIELD_OFFSET(QUORV_XUSB_REPORT_REQUEST, Report) == 8);
static_assert(sizeof(QUORV_XUSB_STATE) == 32);
static_assert(FIELD_OFFSET(QUORV_XUSB_STATE, LedSlot) == 8);
static_assert(FIELD_OFFSET(QUORV_XUSB_STATE, OutputSequence) == 16);
static_assert(FIELD_OFFSET(QUORV_XUSB_STATE, LargeMotor) == 24);
static_assert(FIELD_OFFSET(QUORV_XUSB_STATE, SmallMotor) == 25);
