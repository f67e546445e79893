# The encode thread's handling of control commands.
quorv_add_test(encoder_controls_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/encoder_controls_test.cpp
               LIBS quorv_encode_loop)
