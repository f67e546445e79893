#pragma once

// The USB identity every pad presents to the XUSB class driver: the descriptors of a wired controller,
// the interfaces and pipes that configuration selection reports, and the fixed messages the class driver
// expects on its interrupt endpoints during start-up.

#include <platform/ntddk.h>

inline constexpr USHORT kPadVendorId = 0x045E;
inline constexpr USHORT kPadProductId = 0x028E;

inline constexpr ULONG kDeviceDescriptorLength = 18;
extern const UCHAR kDeviceDescriptor[kDeviceDescriptorLength];
inline constexpr ULONG kConfigurationDescriptorLength = 153;
extern const UCHAR kConfigurationDescriptor[kConfigurationDescriptorLength];

// Pipe handles are the endpoint address with a marker in the high bits, so a transfer names its
// endpoint without a lookup.
inline constexpr ULONG_PTR kPipeHandleBase = 0xFFFF0000;
inline constexpr ULONG_PTR kInterfaceHandle = 0xFFFF0000;
inline constexpr UCHAR kReportEndpoint = 0x81;
inline constexpr UCHAR kParkedEndpoint = 0x83;

struct PAD_PIPE {
  UCHAR EndpointAddress;
  UCHAR Interval;
};

struct PAD_INTERFACE {
  UCHAR InterfaceNumber;
  UCHAR SubClass;
  UCHAR Protocol;
  UCHAR PipeCount;
  PAD_PIPE Pipes[4];
};

inline constexpr ULONG kPadInterfaceCount = 4;
extern const PAD_INTERFACE kPadInterfaces[kPadInterfaceCount];

inline constexpr ULONG kStartupMessageCount = 6;
struct PAD_MESSAGE {
  UCHAR Length;
  UCHAR Bytes[14];
};
extern const PAD_MESSAGE kStartupMessages[kStartupMessageCount];

// The one answer on endpoint 0x83.
inline constexpr ULONG kParkedEndpointAnswerLength = 3;
extern const UCHAR kParkedEndpointAnswer[kParkedEndpointAnswerLength];

// What every pad answers to the class driver's 4-byte vendor control read.
inline constexpr ULONG kVendorAnswerLength = 4;
extern const UCHAR kVendorAnswer[kVendorAnswerLength];
