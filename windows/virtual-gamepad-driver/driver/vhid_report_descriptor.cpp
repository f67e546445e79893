// How many bytes each input, output and feature report of a HID report descriptor takes, per report ID:
// the driver checks and trims the packets Windows sends against these before the host sees them.

#include "driver.h"

#include "vhid_report_descriptor.tmh"

namespace {

struct QUORV_HID_GLOBAL_STATE {
  UCHAR ReportId;
  ULONG ReportCount;
  ULONG ReportSize;
};

constexpr UCHAR kItemTypeMain = 0;
constexpr UCHAR kItemTypeGlobal = 1;
constexpr UCHAR kMainInput = 8;
constexpr UCHAR kMainOutput = 9;
constexpr UCHAR kMainFeature = 11;
constexpr UCHAR kGlobalReportSize = 7;
constexpr UCHAR kGlobalReportId = 8;
constexpr UCHAR kGlobalReportCount = 9;
constexpr UCHAR kGlobalPush = 10;
constexpr UCHAR kGlobalPop = 11;
constexpr ULONG kNoData = 0xFFFFFFFF;

ULONG ReadLittleEndian(const UCHAR* Data, ULONG Size) {
  ULONG value = 0;
  for (ULONG i = 0; i < Size; ++i) value |= static_cast<ULONG>(Data[i]) << (8 * i);
  return value;
}

NTSTATUS AddBits(ULONG* Entry, ULONGLONG Bits) {
  const ULONG sum = *Entry + static_cast<ULONG>(Bits);
  if (sum < *Entry) {
    *Entry = 0xFFFFFFFF;
    return STATUS_INTEGER_OVERFLOW;
  }
  *Entry = sum;
  return STATUS_SUCCESS;
}

NTSTATUS MainItem(UCHAR Tag, const QUORV_HID_GLOBAL_STATE* State, QUORV_HID_REPORT_SIZES* Sizes) {
  const ULONGLONG bits = static_cast<ULONGLONG>(State->ReportCount) * State->ReportSize;
  if (bits > 0xFFFFFFFFull) return STATUS_INTEGER_OVERFLOW;
  QUORV_HID_REPORT_SIZES* entry = &Sizes[State->ReportId];
  switch (Tag) {
    case kMainInput:
      return AddBits(&entry->Input, bits);
    case kMainOutput:
      return AddBits(&entry->Output, bits);
    case kMainFeature:
      return AddBits(&entry->Feature, bits);
    default:
      return STATUS_SUCCESS;
  }
}

NTSTATUS GlobalItem(UCHAR Tag, ULONG Value, QUORV_HID_GLOBAL_STATE* Stack, ULONG* Depth,
                    BOOLEAN* ReportIdsUsed) {
  QUORV_HID_GLOBAL_STATE* current = &Stack[*Depth];
  switch (Tag) {
    case kGlobalReportSize:
      current->ReportSize = Value;
      return STATUS_SUCCESS;
    case kGlobalReportId:
      if (Value > 255) return STATUS_INVALID_PARAMETER;
      current->ReportId = static_cast<UCHAR>(Value);
      *ReportIdsUsed = TRUE;
      return STATUS_SUCCESS;
    case kGlobalReportCount:
      current->ReportCount = Value;
      return STATUS_SUCCESS;
    case kGlobalPush:
      if (*Depth + 1 >= kHidStackDepth) return STATUS_NOT_IMPLEMENTED;
      Stack[*Depth + 1] = *current;
      ++*Depth;
      return STATUS_SUCCESS;
    case kGlobalPop:
      if (*Depth == 0) return STATUS_INVALID_PARAMETER;
      --*Depth;
      return STATUS_SUCCESS;
    default:
      return STATUS_SUCCESS;
  }
}

NTSTATUS Walk(const UCHAR* Descriptor, ULONG Length, QUORV_HID_REPORT_SIZES* Sizes, BOOLEAN* ReportIdsUsed) {
  QUORV_HID_GLOBAL_STATE stack[kHidStackDepth];
  RtlZeroMemory(stack, sizeof(stack));
  ULONG depth = 0;
  ULONG offset = 0;
  while (offset < Length) {
    const UCHAR prefix = Descriptor[offset];
    ULONG dataOffset;
    ULONG dataSize;
    UCHAR tag;
    UCHAR type;
    if ((prefix >> 4) == 0xF) {
      // A long item: its tag and size in the next two bytes, its data after them. No long item tags are
      // defined, so it only has to be stepped over.
      if (Length - offset < 3) return STATUS_INVALID_PARAMETER;
      dataSize = Descriptor[offset + 1];
      tag = Descriptor[offset + 2];
      type = 3;
      dataOffset = offset + 3;
    } else {
      dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
      tag = static_cast<UCHAR>(prefix >> 4);
      type = static_cast<UCHAR>((prefix >> 2) & 3);
      dataOffset = offset + 1;
    }
    if (dataOffset > Length || Length - dataOffset < dataSize) return STATUS_INVALID_PARAMETER;
    const ULONG value =
        dataSize <= 2 || dataSize == 4 ? ReadLittleEndian(Descriptor + dataOffset, dataSize) : kNoData;

    NTSTATUS status = STATUS_SUCCESS;
    if (type == kItemTypeMain) {
      status = MainItem(tag, &stack[depth], Sizes);
    } else if (type == kItemTypeGlobal) {
      status = GlobalItem(tag, value, stack, &depth, ReportIdsUsed);
    }
    if (!NT_SUCCESS(status)) return status;
    offset = dataOffset + dataSize;
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS QuorvHidParseReportDescriptor(const UCHAR* Descriptor, ULONG Length, QUORV_HID_REPORT_SIZES* Sizes,
                                       BOOLEAN* ReportIdsUsed) {
  RtlZeroMemory(Sizes, sizeof(QUORV_HID_REPORT_SIZES) * kHidReportIdCount);
  *ReportIdsUsed = FALSE;
  const NTSTATUS status = Walk(Descriptor, Length, Sizes, ReportIdsUsed);
  if (!NT_SUCCESS(status)) {
    TraceEvents(TRACE_LEVEL_ERROR, TRACE_HID, "%s: descriptor refused 0x%08X", __func__, status);
    RtlZeroMemory(Sizes, sizeof(QUORV_HID_REPORT_SIZES) * kHidReportIdCount);
    *ReportIdsUsed = FALSE;
    return status;
  }
  // Bits become bytes, with the report ID byte that leads every numbered report.
  const ULONG idByte = *ReportIdsUsed ? 1 : 0;
  for (ULONG id = 0; id < kHidReportIdCount; ++id) {
    ULONG* entries[] = {&Sizes[id].Input, &Sizes[id].Output, &Sizes[id].Feature};
    for (ULONG* entry : entries) {
      if (*entry != 0) *entry = static_cast<ULONG>((static_cast<ULONGLONG>(*entry) + 7) / 8) + idByte;
    }
  }
  return STATUS_SUCCESS;
}
