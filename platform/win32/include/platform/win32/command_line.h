#pragma once

// The process's command line and its splitting. Included through platform/win32.h only.

#include "platform/win32/types.h"

LPWSTR GetCommandLineW();
LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);
HLOCAL LocalFree(HLOCAL hMem);
