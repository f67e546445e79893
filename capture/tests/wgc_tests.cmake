# The Windows Graphics Capture thread against the stand-in's screen, on a clock the tests step.
quorv_add_test(wgc_capture_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/frame_pacer_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/stepped_clock.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/wgc_capture_run.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/wgc_capture_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/wgc_setup_test.cpp
  LIBS quorv_capture_wgc quorv_test_support)
