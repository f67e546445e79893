#pragma once

// Direct3D 11, DXGI and the one D3DKMT call we make. On Windows this is the SDK (ID3D10Multithread lives in
// d3d10.h); elsewhere it declares the stand-in in platform/d3d11/sim: the SDK's names, values, structure
// layouts and interface chains, limited to what our code calls. Tests drive the stand-in through
// platform/sim/d3d11_control.h.

#if defined(_WIN32)
#include "platform/com.h"

#include <d3d10.h>
#include <d3d11.h>
#include <d3d11_1.h>
#include <dxgi1_6.h>
#else
#include "platform/com.h"
#include "platform/d3d11/direct3d11.h"
#include "platform/d3d11/dxgi.h"
#include "platform/d3d11/video_processing.h"
#include "platform/win32.h"
#endif
#include "platform/d3d11/d3dkmt.h"
