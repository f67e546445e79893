#pragma once

// {5D2A8F61-0C3B-47E9-B4D6-1F9E7A253C80}
#define WPP_CONTROL_GUIDS                                                                 \
  WPP_DEFINE_CONTROL_GUID(SampleBusTraceGuid, (5d2a8f61, 0c3b, 47e9, b4d6, 1f9e7a253c80), \
                          WPP_DEFINE_BIT(TRACE_DRIVER) WPP_DEFINE_BIT(TRACE_CHILD))
