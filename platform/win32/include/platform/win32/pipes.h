#pragma once

// Anonymous pipes. Included through platform/win32.h only.

#include "platform/win32/types.h"

BOOL CreatePipe(PHANDLE hReadPipe, PHANDLE hWritePipe, LPSECURITY_ATTRIBUTES lpPipeAttributes, DWORD nSize);
