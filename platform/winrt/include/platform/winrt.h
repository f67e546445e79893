#pragma once

// The Windows Runtime as our capture code uses it: strings, activation, initialization, and the
// Windows.Graphics.Capture ABI interfaces with the Direct3D interop that turns a DXGI device into a capture
// device and a capture surface back into a texture. On Windows this is mingw-w64's runtime headers plus our
// declarations of what mingw-w64 lacks; elsewhere it declares the stand-in in platform/winrt/sim, whose
// screen tests steer through platform/sim/winrt_control.h.

#include "platform/com.h"
#include "platform/d3d11.h"

#if defined(_WIN32)
#include <eventtoken.h>
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>
// mingw-w64 10 lacks this code, which the runtime's collections return past their end.
#ifndef E_BOUNDS
inline constexpr HRESULT E_BOUNDS = static_cast<HRESULT>(0x8000000BL);
#endif
#else
#include "platform/winrt/runtime.h"
#endif

#include "platform/winrt/capture_interfaces.h"
