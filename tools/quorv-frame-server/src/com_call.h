#pragma once

#include <platform/com.h>

#include <expected>
#include <string_view>

#include "common/error.h"

namespace quorv::frame_server {

// The outcome of a call into a COM server: a failure reads "<call> failed: <text> (0x<HRESULT>)", the
// text being the description the server left as the thread's error information, or the system's text for
// the HRESULT when it left none.
std::expected<void, Error> check_com(HRESULT hr, std::string_view call);

}  // namespace quorv::frame_server
