# The capture session's parts that run without a GPU: frame pacing, its threads and its encoder retry.
quorv_add_test(precise_sleep_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/precise_sleep_test.cpp
               LIBS quorv_capture_timing)
# A process of its own: what it checks happens once per process.
quorv_add_test(precise_sleep_period_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/precise_sleep_period_test.cpp
               LIBS quorv_capture_timing)
quorv_add_test(session_rules_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/encoder_retry_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/session_threads_test.cpp
  LIBS quorv_capture_session_threads quorv_test_support)
# The display step of a session start, in worlds the tests set: finding the monitor's display path and
# switching its HDR state.
quorv_add_test(display_hdr_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/display_hdr_test.cpp
               LIBS quorv_capture_session quorv_test_support)
# Starting and stopping sessions on scripted machines, with the capture thread and the encoder replaced.
quorv_add_test(session_start_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/session_start_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/refused_threads.cpp
               LIBS quorv_capture_session quorv_test_support)
