#pragma once

// The camera has no kernel-streaming properties, methods or events (no camera controls): every IKsControl
// call of the source and the stream answers that the set does not exist.

#include <platform/com.h>
#include <platform/ks_control.h>

namespace quorv::vcam {

inline constexpr HRESULT kKsSetNotFound = HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);

}  // namespace quorv::vcam
