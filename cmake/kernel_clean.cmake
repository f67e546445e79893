# quorv_kernel_clean_check(<name> SOURCES <driver sources...> LIBS <targets...>)
#
# Compiles a driver's own sources (not the framework stand-in, not its tests) under what a kernel build
# imposes, and registers the test <name> that inspects the result: no C++ exceptions or run-time type
# information (the kernel has no unwinder or RTTI), no guarded function-local statics (their guards need
# thread-local storage and the C++ runtime), no global object with a constructor (nothing runs them in a
# driver image), no thread-local storage, no call into the C++ standard library's compiled code or its
# allocator, and no #include of anything but the platform layer's kernel headers and the driver's own
# (never a stand-in control of platform/sim/).
# The objects are compiled as C++17, the language of the WDK's driver projects (/std:c++17), so nothing
# newer slips in: with g++, and at build time also with clang 16 in its Microsoft-compatible mode
# (-fms-extensions -fms-compatibility, syntax only), which accepts and refuses more as the WDK's compiler
# does than g++ alone.
# Keeps the sources buildable by the WDK although no machine here has it.
find_program(QUORV_KERNEL_CLEAN_CLANG NAMES clang++-16 DOC "clang 16, for the kernel-clean check's second compile")

function(quorv_kernel_clean_check name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  set(objects ${name}_objects)
  add_library(${objects} OBJECT ${arg_SOURCES})
  target_link_libraries(${objects} PRIVATE ${arg_LIBS})
  target_compile_options(${objects} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics)
  set_target_properties(${objects} PROPERTIES CXX_STANDARD 17 CXX_EXTENSIONS OFF)
  quorv_set_warnings(${objects})
  quorv_kernel_clean_clang_check(${name} ${objects} ${arg_SOURCES})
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

# The second compile of quorv_kernel_clean_check: every source with clang 16 as C++17 in the mode that
# takes Microsoft's extensions and quirks, as Visual Studio 2022 (compiler 19.30, which the WDK's driver
# projects use; clang otherwise plays an old one without char16_t), with the objects' include folders,
# definitions and options (warnings as errors), syntax only. A stamp per source, rebuilt when the source or a header it includes
# changes; the target belongs to the default build and to quorv_tests.
function(quorv_kernel_clean_clang_check name objects)
  if(NOT QUORV_KERNEL_CLEAN_CLANG)
    message(FATAL_ERROR "the kernel-clean check needs clang++-16 (.ci/install-deps installs it)")
  endif()
  set(includes "$<TARGET_PROPERTY:${objects},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${objects},COMPILE_DEFINITIONS>")
  set(stamps)
  foreach(source IN LISTS ARGN)
    get_filename_component(stem ${source} NAME_WE)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_clang/${stem}.checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${QUORV_KERNEL_CLEAN_CLANG} -std=c++17 -stdlib=libc++ -fms-extensions -fms-compatibility
              -fms-compatibility-version=19.30 -fsyntax-only "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
              "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
              "$<TARGET_PROPERTY:${objects},COMPILE_OPTIONS>" -Wno-unknown-warning-option
              -MD -MF ${stamp}.d -MT ${stamp} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${source}
      DEPFILE ${stamp}.d
      COMMENT "kernel-clean: ${source} as C++17 with clang in Microsoft mode"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(${name}_clang ALL DEPENDS ${stamps})
  if(TARGET quorv_tests)
    add_dependencies(quorv_tests ${name}_clang)
  endif()
endfunction()
