#pragma once

// What user mode knows of the gamepad driver: the bus's interface class, the I/O controls of the bus and
// of the virtual HID control device ("\\.\QuorvGamepad"), and the buffers they carry. Shared by the driver
// and its callers; the includer brings the base types, GUID, DEFINE_GUID and CTL_CODE (the kernel's
// <ntddk.h>, or <windows.h> with <winioctl.h> in user mode). The interface class GUID is declared here and
// defined where <initguid.h> comes before this header: one translation unit of the driver and of each
// program that uses it. Every buffer is little-endian with the sizes and offsets
// asserted below, the same in 32- and 64-bit callers.

// {CB3F0F43-7265-4DDD-9B76-4F6A63AC2A3D}
DEFINE_GUID(GUID_DEVINTERFACE_QUORV_XUSB_BUS, 0xCB3F0F43, 0x7265, 0x4DDD, 0x9B, 0x76, 0x4F, 0x6A, 0x63, 0xAC,
            0x2A, 0x3D);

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

// The virtual HID control device. Each handle describes, creates and feeds one virtual HID device, and
// answers the HID operations Windows sends to it: get-operation requests wait in the driver until one
// arrives.
inline constexpr ULONG IOCTL_QUORV_HID_CONFIGURE =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_BUFFERED, FILE_WRITE_ACCESS);
inline constexpr ULONG IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x801, METHOD_BUFFERED, FILE_WRITE_ACCESS);
inline constexpr ULONG IOCTL_QUORV_HID_CREATE =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x802, METHOD_BUFFERED, FILE_WRITE_ACCESS);
inline constexpr ULONG IOCTL_QUORV_HID_START =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x803, METHOD_BUFFERED, FILE_WRITE_ACCESS);
inline constexpr ULONG IOCTL_QUORV_HID_GET_OPERATION =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x804, METHOD_BUFFERED, FILE_WRITE_ACCESS);
inline constexpr ULONG IOCTL_QUORV_HID_COMPLETE_OPERATION =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x805, METHOD_BUFFERED, FILE_WRITE_ACCESS);
inline constexpr ULONG IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0x806, METHOD_BUFFERED, FILE_WRITE_ACCESS);
static_assert(IOCTL_QUORV_HID_CONFIGURE == 0x0022A000);
static_assert(IOCTL_QUORV_HID_SET_REPORT_DESCRIPTOR == 0x0022A004);
static_assert(IOCTL_QUORV_HID_CREATE == 0x0022A008);
static_assert(IOCTL_QUORV_HID_START == 0x0022A00C);
static_assert(IOCTL_QUORV_HID_GET_OPERATION == 0x0022A010);
static_assert(IOCTL_QUORV_HID_COMPLETE_OPERATION == 0x0022A014);
static_assert(IOCTL_QUORV_HID_COMPLETE_OPERATION_DATA == 0x0022A018);

inline constexpr ULONG QUORV_HID_CONFIG_VERSION = 1;
// Which HID operations the host answers; input reports on demand means Windows asks for each input
// report (ready notifications and get-input-report) instead of taking whatever the host writes.
inline constexpr ULONG QUORV_HID_FLAG_GET_FEATURE = 0x1;
inline constexpr ULONG QUORV_HID_FLAG_SET_FEATURE = 0x2;
inline constexpr ULONG QUORV_HID_FLAG_WRITE_REPORT = 0x4;
inline constexpr ULONG QUORV_HID_FLAG_INPUT_ON_DEMAND = 0x8;
inline constexpr ULONG QUORV_HID_FLAGS_ALL = 0xF;

struct QUORV_HID_CONFIG {
  ULONG Version;
  ULONG Flags;
  USHORT VendorId;
  USHORT ProductId;
  USHORT VersionNumber;
  USHORT Reserved;
};

// Operation types; 8 without a VHF operation (id 0) is a ready-for-next-input notification.
inline constexpr ULONG QUORV_HID_OPERATION_GET_FEATURE = 1;
inline constexpr ULONG QUORV_HID_OPERATION_SET_FEATURE = 2;
inline constexpr ULONG QUORV_HID_OPERATION_WRITE_REPORT = 4;
inline constexpr ULONG QUORV_HID_OPERATION_GET_INPUT_REPORT = 8;
// Set in the id of every operation that carries a report, so that it is never 0.
inline constexpr ULONG QUORV_HID_OPERATION_ID_FLAG = 0x80000000;

// The header of a get-operation answer; the payload follows it at offset 13. An answer is always
// QUORV_HID_OPERATION_FIXED_SIZE plus the payload bytes long (the byte after the payload is 0), and the
// output buffer must hold that much.
#pragma pack(push, 1)
struct QUORV_HID_OPERATION {
  ULONG Type;
  ULONG Id;
  UCHAR ReportId;
  ULONG Length;
};
#pragma pack(pop)
inline constexpr ULONG QUORV_HID_OPERATION_FIXED_SIZE = sizeof(QUORV_HID_OPERATION) + 1;

struct QUORV_HID_COMPLETION {
  ULONG Id;
  LONG Status;
};

// Length data bytes follow the structure.
struct QUORV_HID_COMPLETION_DATA {
  ULONG Id;
  LONG Status;
  ULONG Length;
};

static_assert(sizeof(QUORV_HID_CONFIG) == 16);
static_assert(FIELD_OFFSET(QUORV_HID_CONFIG, Flags) == 4);
static_assert(FIELD_OFFSET(QUORV_HID_CONFIG, VendorId) == 8);
static_assert(FIELD_OFFSET(QUORV_HID_CONFIG, ProductId) == 10);
static_assert(FIELD_OFFSET(QUORV_HID_CONFIG, VersionNumber) == 12);
static_assert(sizeof(QUORV_HID_OPERATION) == 13);
static_assert(FIELD_OFFSET(QUORV_HID_OPERATION, Id) == 4);
static_assert(FIELD_OFFSET(QUORV_HID_OPERATION, ReportId) == 8);
static_assert(FIELD_OFFSET(QUORV_HID_OPERATION, Length) == 9);
static_assert(QUORV_HID_OPERATION_FIXED_SIZE == 14);
static_assert(sizeof(QUORV_HID_COMPLETION) == 8);
static_assert(FIELD_OFFSET(QUORV_HID_COMPLETION, Status) == 4);
static_assert(sizeof(QUORV_HID_COMPLETION_DATA) == 12);
static_assert(FIELD_OFFSET(QUORV_HID_COMPLETION_DATA, Status) == 4);
static_assert(FIELD_OFFSET(QUORV_HID_COMPLETION_DATA, Length) == 8);
