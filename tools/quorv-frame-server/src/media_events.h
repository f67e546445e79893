#pragma once

#include <platform/mf.h>

#include <expected>
#include <string>

#include "common/error.h"

namespace quorv::frame_server {

// The event's name as Media Foundation spells it (MEStreamStarted), or "event N" for a type without one
// here.
std::string event_name(MediaEventType type);
// S_OK, or the HRESULT in hexadecimal.
std::string status_text(HRESULT status);

// The generator's next event if one is queued, else an empty pointer; it never waits. The frame server
// polls instead of waiting: a blocked GetEvent would keep a thread inside the library, and a pending
// BeginGetEvent would leave a callback in a stream's queue, which nothing shuts down once the stream is
// stopped.
std::expected<Microsoft::WRL::ComPtr<IMFMediaEvent>, Error> poll_event(IMFMediaEventGenerator* generator,
                                                                       const char* what);

}  // namespace quorv::frame_server
