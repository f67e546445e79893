# The encode thread's handling of control commands.
quorv_add_test(encoder_controls_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/encoder_controls_test.cpp
               LIBS quorv_encode_loop)
# The encode thread against a scripted backend.
quorv_add_test(encode_loop_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/encode_loop_test.cpp
               LIBS quorv_encode_loop quorv_test_support)
