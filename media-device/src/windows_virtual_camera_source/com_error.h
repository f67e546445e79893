#pragma once

// How the camera's own errors cross the COM boundary: as MF_E_INVALIDMEDIATYPE, with the error's text
// left as the thread's error information for callers that look further than the HRESULT.

#include <platform/com.h>

#include "common/error.h"

namespace quorv::vcam {

HRESULT report_camera_error(const Error& error);

}  // namespace quorv::vcam
