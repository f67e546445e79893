#pragma once

// What the fake helper (fake_helper.cpp) tells its host through its exit status.
namespace quorv::host::fake_helper {

// Its writes to the frame pipe failed: the host closed its end.
inline constexpr int kFramePipeClosed = 23;
// Its command line named no frame handle, or its first write already failed.
inline constexpr int kUnusable = 2;

}  // namespace quorv::host::fake_helper
