# The capture session's parts that run without a GPU: frame pacing.
quorv_add_test(precise_sleep_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/precise_sleep_test.cpp
               LIBS quorv_capture_session)
# A process of its own: what it checks happens once per process.
quorv_add_test(precise_sleep_period_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/precise_sleep_period_test.cpp
               LIBS quorv_capture_session)
# The display step of a session start, in worlds the tests set: finding the monitor's display path and
# switching its HDR state.
quorv_add_test(display_hdr_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/display_hdr_test.cpp
               LIBS quorv_capture_session quorv_test_support)
