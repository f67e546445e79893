#pragma once

// Platform tests build against the stand-in and against the Windows SDK, and run under Wine in the
// Windows build. QUORV_STAND_IN_ONLY(why) marks a case that only the stand-in runs: it holds a call to a
// documented Windows rule that the implementation we run against does not keep, or to behaviour of a
// header library (mingw-w64's) that differs from the one it copies. Cases that read the stand-in's own
// records live in stand_in_*_test.cpp files instead, which only the stand-in build compiles.

#include <gtest/gtest.h>

#if defined(_WIN32)
#define QUORV_STAND_IN_ONLY(why) GTEST_SKIP() << "stand-in only: " << (why)
#else
#define QUORV_STAND_IN_ONLY(why) static_cast<void>(why)
#endif
