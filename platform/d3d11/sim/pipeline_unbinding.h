#pragma once

#include "platform/d3d11.h"

namespace winsim {

// Drops `object` from every slot of the immediate context of the device that `child` belongs to.
//
// Direct3D keeps an object alive while it is bound, through a reference that does not keep the device
// alive. The stand-in's children hold their device with an ordinary reference, so a context holding
// references to them would keep its own device alive for ever; it holds plain pointers instead, and a
// child unbinds itself when its last reference goes.
void UnbindFromPipeline(ID3D11DeviceChild* child, const void* object);

}  // namespace winsim
