#pragma once

// Run-time HLSL compilation. On Windows this is the SDK's d3dcompiler_47; elsewhere the stand-in in
// platform/d3d11/sim compiles to SPIR-V, which the stand-in device's shaders accept.

#if defined(_WIN32)
#include "platform/com.h"

#include <d3dcompiler.h>
#else
#include "platform/d3d11/d3dcompiler.h"
#endif
