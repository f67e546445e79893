#pragma once

// Telling the host service that an application wants pictures (demand) or no longer does (idle). The
// host owns the events; when it is not there, or refuses us, the camera carries on without telling it.

namespace quorv::vcam {

void signal_demand();
void signal_idle();

}  // namespace quorv::vcam
