/*
 * Turns Media Foundation event types and HRESULTs into the text the frame server prints, and
 * fetches a generator's next event without blocking. poll_event tells "nothing queued" (success
 * with an empty pointer) apart from a failed call (an Error naming the caller's `what` and
 * GetEvent), so a caller can keep draining a generator until the pointer comes back empty.
 */
#include "media_events.h"

#include <cstdio>

#include "com_call.h"

namespace quorv::frame_server {

std::string event_name(MediaEventType type) {
  switch (type) {
    case MEUnknown:
      return "MEUnknown";
    case MEError:
      return "MEError";
    case MESourceStarted:
      return "MESourceStarted";
    case MEStreamStarted:
      return "MEStreamStarted";
    case MESourceSeeked:
      return "MESourceSeeked";
    case MEStreamSeeked:
      return "MEStreamSeeked";
    case MENewStream:
      return "MENewStream";
    case MEUpdatedStream:
      return "MEUpdatedStream";
    case MESourceStopped:
      return "MESourceStopped";
    case MEStreamStopped:
      return "MEStreamStopped";
    case MESourcePaused:
      return "MESourcePaused";
    case MEStreamPaused:
      return "MEStreamPaused";
    case MEEndOfPresentation:
      return "MEEndOfPresentation";
    case MEEndOfStream:
      return "MEEndOfStream";
    case MEMediaSample:
      return "MEMediaSample";
    default:
      // Types outside the switch print as their number, so a type of 200 prints "event 200".
      return "event " + std::to_string(type);
  }
}

std::string status_text(HRESULT status) {
  if (status == S_OK) return "S_OK";
  char text[16];
  // "0x" and eight hex digits take ten characters plus the terminator, so 16 bytes hold any 32-bit
  // value; the unsigned cast prints a failure such as 0xC00D36B4 without a sign.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

std::expected<Microsoft::WRL::ComPtr<IMFMediaEvent>, Error> poll_event(IMFMediaEventGenerator* generator,
                                                                       const char* what) {
  Microsoft::WRL::ComPtr<IMFMediaEvent> event;
  const HRESULT hr = generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.ReleaseAndGetAddressOf());
  // An empty queue is a normal result, not an error.
  if (hr == MF_E_NO_EVENTS_AVAILABLE) return Microsoft::WRL::ComPtr<IMFMediaEvent>();
  if (auto got = check_com(hr, std::string(what) + " GetEvent"); !got)
    return std::unexpected(std::move(got.error()));
  return event;
}

}  // namespace quorv::frame_server
