// The library the run-time loading tests load: one exported function.

#if defined(_WIN32)
#define WIN32_TEST_EXPORT __declspec(dllexport)
#else
#define WIN32_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" WIN32_TEST_EXPORT int win32_test_answer() {
  return 42;
}
