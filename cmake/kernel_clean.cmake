# quorv_kernel_clean_check(<name> SOURCES <driver sources...> LIBS <targets...>)
#
# Compiles a driver's own sources (not the framework stand-in, not its tests) under what a kernel build
# imposes, and registers the test <name> that inspects the result: no C++ exceptions or run-time type
# information (the kernel has no unwinder or RTTI), no guarded function-local statics (their guards need
# thread-local storage and the C++ runtime), no global object with a constructor (nothing runs them in a
# driver image), no thread-local storage, no call into the C++ standard library's compiled code or its
# allocator, and no #include of anything but the platform layer's kernel headers and the driver's own
# (never a stand-in control of platform/sim/).
# Keeps the sources buildable by the WDK although no machine here has it.
function(quorv_kernel_clean_check name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  set(objects ${name}_objects)
  add_library(${objects} OBJECT ${arg_SOURCES})
  target_link_libraries(${objects} PRIVATE ${arg_LIBS})
  target_compile_options(${objects} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics)
  quorv_set_warnings(${objects})
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  string(JOIN "|" sources ${arg_SOURCES})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${objects}>,|>" "-DSOURCES=${sources}"
                   -DREADELF=${CMAKE_READELF} -DNM=${CMAKE_NM}
                   -P ${PROJECT_SOURCE_DIR}/cmake/kernel_clean_check.cmake)
  if(TARGET quorv_tests)
    add_dependencies(quorv_tests ${objects})
  endif()
endfunction()
