#pragma once

#include "platform/sim/world.h"

namespace winsim::kmdf::detail {

// Registers the world's XUSB class driver as the function driver of every pad
// (compatible ID "USB\MS_COMP_XUSB10").
void BindXusbClassDriver(const winsim::WorldXusbClassDriver& binding);

}  // namespace winsim::kmdf::detail
