#pragma once

// The HID minidriver interface: the descriptors and attributes a minidriver reports, the string IDs and
// the I/O controls the HID class driver sends. Under UMDF they arrive as device I/O controls with an
// input and an output buffer each (the report ID or string ID in the input). Included through
// platform/umdf.h only.

#include <cstddef>

#include "platform/kmdf.h"

inline constexpr UCHAR HID_HID_DESCRIPTOR_TYPE = 0x21;
inline constexpr UCHAR HID_REPORT_DESCRIPTOR_TYPE = 0x22;

#pragma pack(push, 1)
struct HID_DESCRIPTOR {
  UCHAR bLength;
  UCHAR bDescriptorType;
  USHORT bcdHID;
  UCHAR bCountry;
  UCHAR bNumDescriptors;
  struct _HID_DESCRIPTOR_DESC_LIST {
    UCHAR bReportType;
    USHORT wReportLength;
  } DescriptorList[1];
};
#pragma pack(pop)
using PHID_DESCRIPTOR = HID_DESCRIPTOR*;
static_assert(sizeof(HID_DESCRIPTOR) == 9 && offsetof(HID_DESCRIPTOR, bcdHID) == 2 &&
              offsetof(HID_DESCRIPTOR, DescriptorList) == 6);

struct HID_DEVICE_ATTRIBUTES {
  ULONG Size;
  USHORT VendorID;
  USHORT ProductID;
  USHORT VersionNumber;
  USHORT Reserved[11];
};
using PHID_DEVICE_ATTRIBUTES = HID_DEVICE_ATTRIBUTES*;
static_assert(sizeof(HID_DEVICE_ATTRIBUTES) == 32 && offsetof(HID_DEVICE_ATTRIBUTES, VendorID) == 4 &&
              offsetof(HID_DEVICE_ATTRIBUTES, VersionNumber) == 8 &&
              offsetof(HID_DEVICE_ATTRIBUTES, Reserved) == 10);

// The low 16 bits of a get-string request's input; the high 16 bits are the language ID.
inline constexpr USHORT HID_STRING_ID_IMANUFACTURER = 14;
inline constexpr USHORT HID_STRING_ID_IPRODUCT = 15;
inline constexpr USHORT HID_STRING_ID_ISERIALNUMBER = 16;

// CTL_CODE(FILE_DEVICE_KEYBOARD, id, METHOD_NEITHER, FILE_ANY_ACCESS).
#define HID_CTL_CODE(id) ((0x0000000BUL << 16) | ((id) << 2) | 3UL)

inline constexpr ULONG IOCTL_HID_GET_DEVICE_DESCRIPTOR = HID_CTL_CODE(0);
inline constexpr ULONG IOCTL_HID_GET_REPORT_DESCRIPTOR = HID_CTL_CODE(1);
inline constexpr ULONG IOCTL_HID_READ_REPORT = HID_CTL_CODE(2);
inline constexpr ULONG IOCTL_HID_WRITE_REPORT = HID_CTL_CODE(3);
inline constexpr ULONG IOCTL_HID_GET_STRING = HID_CTL_CODE(4);
inline constexpr ULONG IOCTL_HID_ACTIVATE_DEVICE = HID_CTL_CODE(7);
inline constexpr ULONG IOCTL_HID_DEACTIVATE_DEVICE = HID_CTL_CODE(8);
inline constexpr ULONG IOCTL_HID_GET_DEVICE_ATTRIBUTES = HID_CTL_CODE(9);
inline constexpr ULONG IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST = HID_CTL_CODE(10);
// The report operations a UMDF minidriver gets in place of the kernel's transfer-packet ones.
inline constexpr ULONG IOCTL_UMDF_HID_SET_FEATURE = HID_CTL_CODE(20);
inline constexpr ULONG IOCTL_UMDF_HID_GET_FEATURE = HID_CTL_CODE(21);
inline constexpr ULONG IOCTL_UMDF_HID_SET_OUTPUT_REPORT = HID_CTL_CODE(22);
inline constexpr ULONG IOCTL_UMDF_HID_GET_INPUT_REPORT = HID_CTL_CODE(23);

static_assert(IOCTL_HID_GET_DEVICE_DESCRIPTOR == 0x000B0003 && IOCTL_HID_READ_REPORT == 0x000B000B &&
              IOCTL_HID_GET_STRING == 0x000B0013 && IOCTL_HID_GET_DEVICE_ATTRIBUTES == 0x000B0027 &&
              IOCTL_HID_SEND_IDLE_NOTIFICATION_REQUEST == 0x000B002B &&
              IOCTL_UMDF_HID_GET_INPUT_REPORT == 0x000B005F);
