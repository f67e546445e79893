// Included first in the one translation unit of an image that defines the GUIDs its headers declare with
// DEFINE_GUID (platform/guiddef.h); the SDK's initguid.h on Windows. No include guard, as in the SDK.

#if defined(_WIN32)
#include <initguid.h>
#else
#define INITGUID
#include "platform/guiddef.h"
#endif
