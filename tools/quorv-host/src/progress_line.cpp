#include "progress_line.h"

#include <cstdio>

namespace quorv::host {

std::string progress_text(const ProgressSnapshot& current, const ProgressSnapshot& previous) {
  const double seconds = std::chrono::duration<double>(current.at - previous.at).count();
  const double fps = seconds > 0 ? static_cast<double>(current.frames - previous.frames) / seconds : 0;
  const double kbps =
      seconds > 0 ? static_cast<double>(current.bytes - previous.bytes) * 8 / 1000 / seconds : 0;
  char line[160];
  std::snprintf(line, sizeof line, "frames %llu  %.1f fps  %.0f kbit/s  keyframes %llu",
                static_cast<unsigned long long>(current.frames), fps, kbps,
                static_cast<unsigned long long>(current.keyframes));
  return line;
}

}  // namespace quorv::host
