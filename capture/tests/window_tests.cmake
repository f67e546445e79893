# Finding a capture target's window by its title, in worlds the tests set.
quorv_add_test(window_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/window_test.cpp LIBS quorv_capture_window)
