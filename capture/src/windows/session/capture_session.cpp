#include "windows/session/capture_session.h"

#include <platform/com.h>

#include "common/system_error.h"

namespace quorv::capture {

std::expected<std::shared_ptr<CaptureSession>, Error> start_capture_session(CaptureSessionConfig,
                                                                            CaptureTarget) {
  // Display selection, the shared device and the encoder backends are not part of this build yet; the
  // helper must say so plainly rather than stream nothing.
  return std::unexpected(hresult_error(
      E_FAIL, RecorderError::start_failure("desktop capture is not available in this build").message()));
}

}  // namespace quorv::capture
