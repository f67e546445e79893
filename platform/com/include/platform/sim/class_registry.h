#pragma once

// The classes CoCreateInstance can make in the stand-in: each area that has creatable classes registers
// them here. Stand-in code only.
//
// A registration in a static initialiser of a static library is dropped when nothing else in its object
// file is referenced, so an area's registrations live in one object file that also defines an
// `extern "C"` anchor symbol that the area names in SIM_KEEP_SYMBOLS of quorv_platform_area: the linker
// keeps that file in every program that links the area, so whatever links it can create its classes.

#include "platform/com.h"

namespace winsim::detail {

// Makes a new object of the class and hands out the interface `riid` of it, or fails as
// IUnknown::QueryInterface does.
using CreateClassInstance = HRESULT (*)(REFIID riid, void** object);

// The last registration of a class id wins.
void RegisterInProcessClass(REFCLSID clsid, CreateClassInstance create);

}  // namespace winsim::detail
