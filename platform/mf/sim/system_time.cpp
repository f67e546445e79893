#include <chrono>

#include "platform/mf.h"

MFTIME MFGetSystemTime() {
  using HundredNanoseconds = std::chrono::duration<MFTIME, std::ratio<1, 10'000'000>>;
  return std::chrono::duration_cast<HundredNanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
