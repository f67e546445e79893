#pragma once

// {0C1E5A7B-3D42-4F96-8B0A-7E6D2C9F4A11}
#define WPP_CONTROL_GUIDS                                                              \
  WPP_DEFINE_CONTROL_GUID(SampleTraceGuid, (0c1e5a7b, 3d42, 4f96, 8b0a, 7e6d2c9f4a11), \
                          WPP_DEFINE_BIT(TRACE_DRIVER) WPP_DEFINE_BIT(TRACE_DEVICE)    \
                              WPP_DEFINE_BIT(TRACE_QUEUE))
