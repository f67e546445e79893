#pragma once

#include "platform/com_object.h"
#include "platform/winrt.h"

namespace winsim {

// A stand-in runtime object: a COM object whose IInspectable methods answer as an object with no extra
// interfaces to advertise. Our capture code never asks them; they exist for the method table.
template <class... Entries>
using InspectableObject = quorv::com::InspectableClass<Entries...>;

}  // namespace winsim
