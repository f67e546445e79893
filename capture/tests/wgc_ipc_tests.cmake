quorv_add_test(recorder_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/recorder_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/scripted_session.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/refused_threads.cpp
  LIBS quorv_wgc_ipc quorv_test_support)
quorv_add_test(helper_options_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/helper_options_test.cpp
  LIBS quorv_wgc_ipc quorv_test_support)
