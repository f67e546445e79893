#pragma once

// What a driver of a USB device, or the bus driver that presents one, needs of the USB stack: the
// standard descriptors, URBs and their status codes, the internal I/O controls, and the USBDI bus
// interface. With the WDK these are usb.h, usbioctl.h and usbbusif.h; elsewhere they are the user-mode
// stand-in's, whose USB client side (the class driver that sends URBs) is steered through
// platform/sim/kmdf_internal_io.h and platform/sim/kmdf_xusb_class_driver.h.

#if defined(_WIN32)
#include <ntddk.h>
#include <usb.h>
#include <usbbusif.h>
#include <usbioctl.h>
#else
#include "platform/kmdf/usb_bus_interface.h"
#include "platform/kmdf/usb_descriptors.h"
#include "platform/kmdf/usb_ioctl.h"
#include "platform/kmdf/usb_urb.h"
#endif
