#include "windows_virtual_camera_source/demand_signals.h"

#include <platform/owned_handle.h>
#include <platform/win32.h>

#include "windows_virtual_camera_source/camera_names.h"

namespace quorv::vcam {
namespace {

// Only the right to set the event: the host decides whether it resets itself.
void signal(const WCHAR* name) {
  const OwnedHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
  if (event) SetEvent(event.get());
}

}  // namespace

void signal_demand() {
  signal(kDemandEventName);
}
void signal_idle() {
  signal(kIdleEventName);
}

}  // namespace quorv::vcam
