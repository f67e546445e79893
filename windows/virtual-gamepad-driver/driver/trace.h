#pragma once

// {5B0E7C2D-94A1-4F3E-8D26-7A1C3B9E0F45}
#define WPP_CONTROL_GUIDS                                                                                  \
  WPP_DEFINE_CONTROL_GUID(QuorvGamepadTraceGuid, (5b0e7c2d, 94a1, 4f3e, 8d26, 7a1c3b9e0f45),               \
                          WPP_DEFINE_BIT(TRACE_DRIVER) WPP_DEFINE_BIT(TRACE_BUS) WPP_DEFINE_BIT(TRACE_PAD) \
                              WPP_DEFINE_BIT(TRACE_HID))
