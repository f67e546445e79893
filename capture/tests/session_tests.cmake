# The capture session's parts that run without a GPU: frame pacing.
quorv_add_test(precise_sleep_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/precise_sleep_test.cpp
               LIBS quorv_capture_session)
# A process of its own: what it checks happens once per process.
quorv_add_test(precise_sleep_period_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/precise_sleep_period_test.cpp
               LIBS quorv_capture_session)
