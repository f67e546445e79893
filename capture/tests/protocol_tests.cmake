# The pipe protocol: field encoding, frame and control packets, and transfers over real pipes.
quorv_add_test(wire_format_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wire_format_test.cpp LIBS quorv_wgc_ipc_protocol)
quorv_add_test(frame_packet_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame_packet_test.cpp
               LIBS quorv_wgc_ipc_protocol)
quorv_add_test(control_message_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/control_message_test.cpp
               LIBS quorv_wgc_ipc_protocol)
quorv_add_test(pipe_io_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pipe_io_test.cpp
               LIBS quorv_wgc_ipc_protocol quorv_test_support)
