#pragma once

// {5B0E7C2D-94A1-4F3E-8D26-7A1C3B9E0F45}
#define WPP_CONTROL_GUIDS                                                                                  \
  WPP_DEFINE_CONTROL_GUID(QuorvGamepadTraceGuid, (5b0e7c2d, 94a1, 4f3e, 8d26, 7a1c3b9e0f45),               \
                          WPP_DEFINE_BIT(TRACE_DRIVER) WPP_DEFINE_BIT(TRACE_BUS) WPP_DEFINE_BIT(TRACE_PAD) \
                              WPP_DEFINE_BIT(TRACE_HID))

// What WPP's preprocessor needs to turn TraceEvents(level, flags, format, ...) into trace calls in a WDK
// build; the stand-in's TraceEvents only checks its format.
#define WPP_LEVEL_FLAGS_LOGGER(level, flags) WPP_LEVEL_LOGGER(flags)
#define WPP_LEVEL_FLAGS_ENABLED(level, flags) \
  (WPP_LEVEL_ENABLED(flags) && WPP_CONTROL(WPP_BIT_##flags).Level >= level)

// begin_wpp config
// FUNC TraceEvents(LEVEL, FLAGS, MSG, ...);
// end_wpp
