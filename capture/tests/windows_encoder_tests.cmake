# Choosing the encoder backend from the environment or the capture adapter's vendor.
quorv_add_test(backend_choice_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/backend_choice_test.cpp
               LIBS quorv_windows_encoder quorv_test_support)
# Raising the GPU priority of the shared device, step by step.
quorv_add_test(gpu_priority_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gpu_priority_test.cpp
               LIBS quorv_windows_encoder quorv_test_support)
# The backend a resolved choice creates.
quorv_add_test(encoder_factory_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/encoder_factory_test.cpp
               LIBS quorv_windows_encoder)
