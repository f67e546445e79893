#pragma once

// {5B7E2D41-9C36-4A8F-B1E0-3F6A8C2D7E95}
#define WPP_CONTROL_GUIDS                                                              \
  WPP_DEFINE_CONTROL_GUID(UsbDevTraceGuid, (5b7e2d41, 9c36, 4a8f, b1e0, 3f6a8c2d7e95), \
                          WPP_DEFINE_BIT(TRACE_DRIVER) WPP_DEFINE_BIT(TRACE_URB))
