#pragma once

// Software tracing of drivers. With the WDK, the WPP preprocessor turns each source's TraceEvents calls
// into generated code included from "<source>.tmh". The stand-in build generates those .tmh files to
// include this header instead: tracing records nothing, but every TraceEvents call still has its
// printf-style format checked against its arguments. WPP's own conversions (%!STATUS!, %!FUNC!) are not
// printf's, so our drivers write plain ones (%08X for a status, %s with __func__).
//
// The driver's trace header defines WPP_CONTROL_GUIDS with its flags the WPP way:
//   #define WPP_CONTROL_GUIDS WPP_DEFINE_CONTROL_GUID(Name, (guid parts), WPP_DEFINE_BIT(TRACE_DRIVER) ...)
// and names TRACE_DRIVER as a TraceEvents flag.

#include "platform/ntddk.h"

#define TRACE_LEVEL_NONE 0
#define TRACE_LEVEL_CRITICAL 1
#define TRACE_LEVEL_FATAL 1
#define TRACE_LEVEL_ERROR 2
#define TRACE_LEVEL_WARNING 3
#define TRACE_LEVEL_INFORMATION 4
#define TRACE_LEVEL_VERBOSE 5

// Each flag named in WPP_CONTROL_GUIDS becomes an enumerator, so a flag the driver never declared does
// not compile, as with WPP.
#if defined(WPP_CONTROL_GUIDS) && !defined(QUORV_WPP_FLAGS_DEFINED)
#define QUORV_WPP_FLAGS_DEFINED
#define WPP_DEFINE_BIT(flag) flag,
#define WPP_DEFINE_CONTROL_GUID(name, guid, bits) enum WPP_FLAGS_##name{bits WPP_FLAGS_##name##_END};
WPP_CONTROL_GUIDS
#undef WPP_DEFINE_CONTROL_GUID
#undef WPP_DEFINE_BIT
#endif

namespace quorv::wpp {

// Does nothing; the attribute makes the compiler check the format against the arguments.
[[gnu::format(printf, 3, 4)]] inline void TraceEventsChecked(int /*level*/, int /*flags*/,
                                                             const char* /*format*/, ...) {}

}  // namespace quorv::wpp

#define TraceEvents(level, flags, ...) ::quorv::wpp::TraceEventsChecked((level), (flags), __VA_ARGS__)
#define WPP_INIT_TRACING(DriverObject, RegistryPath) \
  static_cast<void>(DriverObject), static_cast<void>(RegistryPath)
#define WPP_CLEANUP(DriverObject) static_cast<void>(DriverObject)
