#pragma once

#include <platform/d3d11.h>

namespace quorv::capture {

// Raises the GPU scheduling priority of the process and of the device that capture and encoding share,
// so that a busy game does not starve the encoder. Every step is best effort: a failure is logged as a
// warning and the capture goes on.
void raise_encoder_gpu_priority(ID3D11Device* device);

}  // namespace quorv::capture
