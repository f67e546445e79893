// GUIDs as the SDK's guiddef.h has them, for user mode and drivers alike: the GUID structure, its
// comparisons and DEFINE_GUID. Written in C++17, the language of driver projects, since the kernel
// headers include it too. No include guard around DEFINE_GUID, as in the SDK: <platform/initguid.h>
// includes this header again to switch DEFINE_GUID from declaring to defining.

#if defined(_WIN32)
#include <guiddef.h>
#else

#ifndef QUORV_PLATFORM_GUIDDEF_TYPES
#define QUORV_PLATFORM_GUIDDEF_TYPES

#include <cstdint>

#include "platform/win32/types.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(REFGUID guidOne, REFGUID guidOther) {
  if (guidOne.Data1 != guidOther.Data1 || guidOne.Data2 != guidOther.Data2 ||
      guidOne.Data3 != guidOther.Data3)
    return false;
  for (int i = 0; i < 8; ++i) {
    if (guidOne.Data4[i] != guidOther.Data4[i]) return false;
  }
  return true;
}
constexpr bool operator!=(REFGUID guidOne, REFGUID guidOther) {
  return !(guidOne == guidOther);
}

inline BOOL IsEqualGUID(REFGUID rguid1, REFGUID rguid2) {
  return rguid1 == rguid2 ? TRUE : FALSE;
}

#endif  // QUORV_PLATFORM_GUIDDEF_TYPES

// Without INITGUID a declaration, so that every user of a GUID header refers to one object; with it
// (<platform/initguid.h> first, in one translation unit of the image) the definition. A GUID nobody
// defines fails the link, as it does with the SDK. The definition is weak, as the SDK's is "selectany":
// a second defining translation unit is no error. Hidden, as a GUID's definition belongs to the image
// that makes it, as on Windows, where nothing exports it: a driver cannot borrow one from the stand-in.
#undef DEFINE_GUID
#ifdef INITGUID
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)      \
  extern "C" [[gnu::visibility("hidden"), gnu::weak]] const GUID name = { \
      l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#else
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  extern "C" [[gnu::visibility("hidden")]] const GUID name
#endif

#endif
