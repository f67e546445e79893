// What the mouse reports of itself: a five-button wheel mouse with relative axes, whose input report is
// report ID 1, five button bits and three padding bits, then X, Y and wheel as signed bytes.

#include "driver.h"

const UCHAR kQuorvMouseReportDescriptor[kQuorvMouseReportDescriptorLength] = {
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x02,  // Usage (Mouse)
    0xA1, 0x01,  // Collection (Application)
    0x85, 0x01,  //   Report ID (1)
    0x09, 0x01,  //   Usage (Pointer)
    0xA1, 0x00,  //   Collection (Physical)
    0x05, 0x09,  //     Usage Page (Button)
    0x19, 0x01,  //     Usage Minimum (1)
    0x29, 0x05,  //     Usage Maximum (5)
    0x15, 0x00,  //     Logical Minimum (0)
    0x25, 0x01,  //     Logical Maximum (1)
    0x95, 0x05,  //     Report Count (5)
    0x75, 0x01,  //     Report Size (1)
    0x81, 0x02,  //     Input (Data, Variable, Absolute)
    0x95, 0x01,  //     Report Count (1)
    0x75, 0x03,  //     Report Size (3)
    0x81, 0x03,  //     Input (Constant)
    0x05, 0x01,  //     Usage Page (Generic Desktop)
    0x09, 0x30,  //     Usage (X)
    0x09, 0x31,  //     Usage (Y)
    0x09, 0x38,  //     Usage (Wheel)
    0x15, 0x81,  //     Logical Minimum (-127)
    0x25, 0x7F,  //     Logical Maximum (127)
    0x75, 0x08,  //     Report Size (8)
    0x95, 0x03,  //     Report Count (3)
    0x81, 0x06,  //     Input (Data, Variable, Relative)
    0xC0,        //   End Collection
    0xC0,        // End Collection
};

const HID_DESCRIPTOR kQuorvMouseHidDescriptor = {
    sizeof(HID_DESCRIPTOR),
    HID_HID_DESCRIPTOR_TYPE,
    0x0100,  // HID 1.00
    0x00,    // not localised
    1,
    {{HID_REPORT_DESCRIPTOR_TYPE, kQuorvMouseReportDescriptorLength}},
};

const HID_DEVICE_ATTRIBUTES kQuorvMouseDeviceAttributes = {
    sizeof(HID_DEVICE_ATTRIBUTES),
    0x1209,  // VendorID
    0x5256,  // ProductID
    0x0001,  // VersionNumber
    {},
};

// Report ID 1 with nothing pressed and no motion.
const UCHAR kQuorvMouseIdleInputReport[kQuorvMouseInputReportLength] = {0x01, 0x00, 0x00, 0x00, 0x00};
