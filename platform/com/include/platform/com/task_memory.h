#pragma once

// The COM task allocator, with which callee and caller hand memory across an interface (arrays of
// GetIids, strings of out-parameters). Included through platform/com.h only.

#include "platform/win32.h"

// Null when memory runs out. Realloc of null allocates; Realloc to 0 bytes frees and returns null; Free
// of null does nothing.
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);
