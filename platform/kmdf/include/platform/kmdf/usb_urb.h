#pragma once

// USB request blocks: what a client driver above a USB device hands down with
// IOCTL_INTERNAL_USB_SUBMIT_URB, and the status codes the USB stack answers in them. Layouts are those
// of an x64 driver. Included through platform/usb.h only.

#include "platform/kmdf/usb_descriptors.h"
#include "platform/ntddk.h"

using USBD_STATUS = LONG;
using USBD_PIPE_HANDLE = PVOID;
using USBD_CONFIGURATION_HANDLE = PVOID;
using USBD_INTERFACE_HANDLE = PVOID;

// The top two bits tell success (00), pending (01) and error (1x), as for NTSTATUS.
constexpr bool USBD_SUCCESS(USBD_STATUS Status) {
  return Status >= 0;
}
constexpr bool USBD_PENDING(USBD_STATUS Status) {
  return (static_cast<ULONG>(Status) >> 30) == 1;
}
constexpr bool USBD_ERROR(USBD_STATUS Status) {
  return Status < 0;
}

inline constexpr USBD_STATUS USBD_STATUS_SUCCESS = 0x00000000;
inline constexpr USBD_STATUS USBD_STATUS_PENDING = 0x40000000;
inline constexpr USBD_STATUS USBD_STATUS_STALL_PID = static_cast<USBD_STATUS>(0xC0000004);
inline constexpr USBD_STATUS USBD_STATUS_NOT_SUPPORTED = static_cast<USBD_STATUS>(0xC0000E00);
inline constexpr USBD_STATUS USBD_STATUS_BUFFER_TOO_SMALL = static_cast<USBD_STATUS>(0xC0003000);
inline constexpr USBD_STATUS USBD_STATUS_DEVICE_GONE = static_cast<USBD_STATUS>(0xC0007000);
inline constexpr USBD_STATUS USBD_STATUS_CANCELED = static_cast<USBD_STATUS>(0xC0010000);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_URB_FUNCTION = static_cast<USBD_STATUS>(0x80000200);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_PARAMETER = static_cast<USBD_STATUS>(0x80000300);
inline constexpr USBD_STATUS USBD_STATUS_ERROR_BUSY = static_cast<USBD_STATUS>(0x80000400);
inline constexpr USBD_STATUS USBD_STATUS_REQUEST_FAILED = static_cast<USBD_STATUS>(0x80000500);
inline constexpr USBD_STATUS USBD_STATUS_INVALID_PIPE_HANDLE = static_cast<USBD_STATUS>(0x80000600);

inline constexpr USHORT URB_FUNCTION_SELECT_CONFIGURATION = 0x0000;
inline constexpr USHORT URB_FUNCTION_SELECT_INTERFACE = 0x0001;
inline constexpr USHORT URB_FUNCTION_ABORT_PIPE = 0x0002;
inline constexpr USHORT URB_FUNCTION_GET_CURRENT_FRAME_NUMBER = 0x0007;
inline constexpr USHORT URB_FUNCTION_CONTROL_TRANSFER = 0x0008;
inline constexpr USHORT URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER = 0x0009;
inline constexpr USHORT URB_FUNCTION_ISOCH_TRANSFER = 0x000A;
inline constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE = 0x000B;
inline constexpr USHORT URB_FUNCTION_SET_DESCRIPTOR_TO_DEVICE = 0x000C;
inline constexpr USHORT URB_FUNCTION_SET_FEATURE_TO_DEVICE = 0x000D;
inline constexpr USHORT URB_FUNCTION_SET_FEATURE_TO_INTERFACE = 0x000E;
inline constexpr USHORT URB_FUNCTION_SET_FEATURE_TO_ENDPOINT = 0x000F;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE = 0x0010;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_INTERFACE = 0x0011;
inline constexpr USHORT URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT = 0x0012;
inline constexpr USHORT URB_FUNCTION_GET_STATUS_FROM_DEVICE = 0x0013;
inline constexpr USHORT URB_FUNCTION_GET_STATUS_FROM_INTERFACE = 0x0014;
inline constexpr USHORT URB_FUNCTION_GET_STATUS_FROM_ENDPOINT = 0x0015;
inline constexpr USHORT URB_FUNCTION_VENDOR_DEVICE = 0x0017;
inline constexpr USHORT URB_FUNCTION_VENDOR_INTERFACE = 0x0018;
inline constexpr USHORT URB_FUNCTION_VENDOR_ENDPOINT = 0x0019;
inline constexpr USHORT URB_FUNCTION_CLASS_DEVICE = 0x001A;
inline constexpr USHORT URB_FUNCTION_CLASS_INTERFACE = 0x001B;
inline constexpr USHORT URB_FUNCTION_CLASS_ENDPOINT = 0x001C;
inline constexpr USHORT URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL = 0x001E;
inline constexpr USHORT URB_FUNCTION_RESET_PIPE = URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL;
inline constexpr USHORT URB_FUNCTION_CLASS_OTHER = 0x001F;
inline constexpr USHORT URB_FUNCTION_VENDOR_OTHER = 0x0020;
inline constexpr USHORT URB_FUNCTION_GET_STATUS_FROM_OTHER = 0x0021;
inline constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_ENDPOINT = 0x0024;
inline constexpr USHORT URB_FUNCTION_GET_CONFIGURATION = 0x0026;
inline constexpr USHORT URB_FUNCTION_GET_INTERFACE = 0x0027;
inline constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE = 0x0028;
inline constexpr USHORT URB_FUNCTION_GET_MS_FEATURE_DESCRIPTOR = 0x002A;
inline constexpr USHORT URB_FUNCTION_SYNC_RESET_PIPE = 0x0030;
inline constexpr USHORT URB_FUNCTION_SYNC_CLEAR_STALL = 0x0031;
inline constexpr USHORT URB_FUNCTION_CONTROL_TRANSFER_EX = 0x0032;

// TransferFlags of data transfers.
inline constexpr ULONG USBD_TRANSFER_DIRECTION_OUT = 0x00000000;
inline constexpr ULONG USBD_TRANSFER_DIRECTION_IN = 0x00000001;
inline constexpr ULONG USBD_SHORT_TRANSFER_OK = 0x00000002;
inline constexpr ULONG USBD_START_ISO_TRANSFER_ASAP = 0x00000004;
inline constexpr ULONG USBD_DEFAULT_PIPE_TRANSFER = 0x00000008;
constexpr ULONG USBD_TRANSFER_DIRECTION(ULONG flags) {
  return flags & USBD_TRANSFER_DIRECTION_IN;
}

// What USBD_CreateConfigurationRequestEx asks of a pipe unless the client says otherwise.
inline constexpr ULONG USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE = 0x1000;

enum USBD_PIPE_TYPE {
  UsbdPipeTypeControl = 0,
  UsbdPipeTypeIsochronous = 1,
  UsbdPipeTypeBulk = 2,
  UsbdPipeTypeInterrupt = 3,
};

struct USBD_PIPE_INFORMATION {
  USHORT MaximumPacketSize;
  UCHAR EndpointAddress;
  UCHAR Interval;
  USBD_PIPE_TYPE PipeType;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG MaximumTransferSize;
  ULONG PipeFlags;
};
using PUSBD_PIPE_INFORMATION = USBD_PIPE_INFORMATION*;
static_assert(sizeof(USBD_PIPE_INFORMATION) == 24 && offsetof(USBD_PIPE_INFORMATION, PipeHandle) == 8 &&
              offsetof(USBD_PIPE_INFORMATION, MaximumTransferSize) == 16);

// One interface of a select-configuration or select-interface request; Pipes runs on for NumberOfPipes
// entries, and Length covers the whole record.
struct USBD_INTERFACE_INFORMATION {
  USHORT Length;
  UCHAR InterfaceNumber;
  UCHAR AlternateSetting;
  UCHAR Class;
  UCHAR SubClass;
  UCHAR Protocol;
  UCHAR Reserved;
  USBD_INTERFACE_HANDLE InterfaceHandle;
  ULONG NumberOfPipes;
  USBD_PIPE_INFORMATION Pipes[1];
};
using PUSBD_INTERFACE_INFORMATION = USBD_INTERFACE_INFORMATION*;
static_assert(sizeof(USBD_INTERFACE_INFORMATION) == 48 &&
              offsetof(USBD_INTERFACE_INFORMATION, InterfaceHandle) == 8 &&
              offsetof(USBD_INTERFACE_INFORMATION, NumberOfPipes) == 16 &&
              offsetof(USBD_INTERFACE_INFORMATION, Pipes) == 24);

// The size of an interface record with this many pipes.
constexpr ULONG GET_USBD_INTERFACE_SIZE(ULONG numEndpoints) {
  return static_cast<ULONG>(sizeof(USBD_INTERFACE_INFORMATION) +
                            sizeof(USBD_PIPE_INFORMATION) * numEndpoints - sizeof(USBD_PIPE_INFORMATION));
}

struct _URB_HEADER {
  USHORT Length;
  USHORT Function;
  USBD_STATUS Status;
  PVOID UsbdDeviceHandle;
  ULONG UsbdFlags;
};
static_assert(sizeof(_URB_HEADER) == 24 && offsetof(_URB_HEADER, Status) == 4 &&
              offsetof(_URB_HEADER, UsbdDeviceHandle) == 8 && offsetof(_URB_HEADER, UsbdFlags) == 16);

// Room the host controller driver keeps in every transfer.
struct _URB_HCD_AREA {
  PVOID Reserved8[8];
};

struct _URB_SELECT_CONFIGURATION {
  _URB_HEADER Hdr;
  PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor;
  USBD_CONFIGURATION_HANDLE ConfigurationHandle;
  USBD_INTERFACE_INFORMATION Interface;
};
static_assert(sizeof(_URB_SELECT_CONFIGURATION) == 88 &&
              offsetof(_URB_SELECT_CONFIGURATION, ConfigurationDescriptor) == 24 &&
              offsetof(_URB_SELECT_CONFIGURATION, Interface) == 40);

struct _URB_SELECT_INTERFACE {
  _URB_HEADER Hdr;
  USBD_CONFIGURATION_HANDLE ConfigurationHandle;
  USBD_INTERFACE_INFORMATION Interface;
};
static_assert(sizeof(_URB_SELECT_INTERFACE) == 80 && offsetof(_URB_SELECT_INTERFACE, Interface) == 32);

struct _URB_PIPE_REQUEST {
  _URB_HEADER Hdr;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG Reserved;
};
static_assert(sizeof(_URB_PIPE_REQUEST) == 40 && offsetof(_URB_PIPE_REQUEST, PipeHandle) == 24);

struct _URB;

struct _URB_CONTROL_TRANSFER {
  _URB_HEADER Hdr;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG TransferFlags;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  PMDL TransferBufferMDL;
  _URB* UrbLink;
  _URB_HCD_AREA hca;
  UCHAR SetupPacket[8];
};
static_assert(sizeof(_URB_CONTROL_TRANSFER) == 136 && offsetof(_URB_CONTROL_TRANSFER, TransferFlags) == 32 &&
              offsetof(_URB_CONTROL_TRANSFER, TransferBufferLength) == 36 &&
              offsetof(_URB_CONTROL_TRANSFER, TransferBuffer) == 40 &&
              offsetof(_URB_CONTROL_TRANSFER, TransferBufferMDL) == 48 &&
              offsetof(_URB_CONTROL_TRANSFER, hca) == 64 &&
              offsetof(_URB_CONTROL_TRANSFER, SetupPacket) == 128);

struct _URB_BULK_OR_INTERRUPT_TRANSFER {
  _URB_HEADER Hdr;
  USBD_PIPE_HANDLE PipeHandle;
  ULONG TransferFlags;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  PMDL TransferBufferMDL;
  _URB* UrbLink;
  _URB_HCD_AREA hca;
};
static_assert(sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER) == 128 &&
              offsetof(_URB_BULK_OR_INTERRUPT_TRANSFER, PipeHandle) == 24 &&
              offsetof(_URB_BULK_OR_INTERRUPT_TRANSFER, TransferBufferLength) == 36 &&
              offsetof(_URB_BULK_OR_INTERRUPT_TRANSFER, TransferBufferMDL) == 48);

struct _URB_CONTROL_DESCRIPTOR_REQUEST {
  _URB_HEADER Hdr;
  PVOID Reserved;
  ULONG Reserved0;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  PMDL TransferBufferMDL;
  _URB* UrbLink;
  _URB_HCD_AREA hca;
  USHORT Reserved1;
  UCHAR Index;
  UCHAR DescriptorType;
  USHORT LanguageId;
  USHORT Reserved2;
};
static_assert(sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST) == 136 &&
              offsetof(_URB_CONTROL_DESCRIPTOR_REQUEST, TransferBufferLength) == 36 &&
              offsetof(_URB_CONTROL_DESCRIPTOR_REQUEST, Index) == 130 &&
              offsetof(_URB_CONTROL_DESCRIPTOR_REQUEST, DescriptorType) == 131 &&
              offsetof(_URB_CONTROL_DESCRIPTOR_REQUEST, LanguageId) == 132);

struct _URB_CONTROL_GET_STATUS_REQUEST {
  _URB_HEADER Hdr;
  PVOID Reserved;
  ULONG Reserved0;
  ULONG TransferBufferLength;
  PVOID TransferBuffer;
  PMDL TransferBufferMDL;
  _URB* UrbLink;
  _URB_HCD_AREA hca;
  UCHAR Reserved1[4];
  USHORT Index;
  USHORT Reserved2;
};
static_assert(sizeof(_URB_CONTROL_GET_STATUS_REQUEST) == 136 &&
              offsetof(_URB_CONTROL_GET_STATUS_REQUEST, Index) == 132);

// Every request block starts with the header; Hdr.Length tells how much of it the sender filled.
struct _URB {
  union {
    _URB_HEADER UrbHeader;
    _URB_SELECT_INTERFACE UrbSelectInterface;
    _URB_SELECT_CONFIGURATION UrbSelectConfiguration;
    _URB_PIPE_REQUEST UrbPipeRequest;
    _URB_CONTROL_TRANSFER UrbControlTransfer;
    _URB_BULK_OR_INTERRUPT_TRANSFER UrbBulkOrInterruptTransfer;
    _URB_CONTROL_DESCRIPTOR_REQUEST UrbControlDescriptorRequest;
    _URB_CONTROL_GET_STATUS_REQUEST UrbControlGetStatusRequest;
  };
};
using URB = _URB;
using PURB = _URB*;

// The size of a select-configuration request for this many interfaces with this many pipes in all.
constexpr ULONG GET_SELECT_CONFIGURATION_REQUEST_SIZE(ULONG totalInterfaces, ULONG totalPipes) {
  return static_cast<ULONG>(sizeof(_URB_SELECT_CONFIGURATION) +
                            (totalInterfaces - 1) * sizeof(USBD_INTERFACE_INFORMATION) +
                            (totalPipes - totalInterfaces) * sizeof(USBD_PIPE_INFORMATION));
}

// What usbdlib.h's request builders fill in; like them, they leave the rest of the URB as it was.
inline VOID UsbBuildInterruptOrBulkTransferRequest(PURB urb, USHORT length, USBD_PIPE_HANDLE pipeHandle,
                                                   PVOID transferBuffer, PMDL transferBufferMDL,
                                                   ULONG transferBufferLength, ULONG transferFlags,
                                                   PURB link) {
  auto& transfer = urb->UrbBulkOrInterruptTransfer;
  transfer.Hdr.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
  transfer.Hdr.Length = length;
  transfer.PipeHandle = pipeHandle;
  transfer.TransferBufferLength = transferBufferLength;
  transfer.TransferBufferMDL = transferBufferMDL;
  transfer.TransferBuffer = transferBuffer;
  transfer.TransferFlags = transferFlags;
  transfer.UrbLink = link;
}

inline VOID UsbBuildGetDescriptorRequest(PURB urb, USHORT length, UCHAR descriptorType, UCHAR descriptorIndex,
                                         USHORT languageId, PVOID transferBuffer, PMDL transferBufferMDL,
                                         ULONG transferBufferLength, PURB link) {
  auto& request = urb->UrbControlDescriptorRequest;
  request.Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
  request.Hdr.Length = length;
  request.TransferBufferLength = transferBufferLength;
  request.TransferBufferMDL = transferBufferMDL;
  request.TransferBuffer = transferBuffer;
  request.DescriptorType = descriptorType;
  request.Index = descriptorIndex;
  request.LanguageId = languageId;
  request.UrbLink = link;
}
