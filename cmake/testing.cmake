# quorv_add_test(<name> SOURCES <files...> [SEPARATE_BATCH <files...>] LIBS <targets...>): one GoogleTest
# program, registered with CTest.
#
# Every test program joins the target quorv_tests, which the sanitizer presets build instead of everything:
# a test's own dependencies (the programs it starts) come with it, and nothing that no test runs.
#
# Test cases are listed when ctest runs, not after every link: in the Windows build that listing starts
# the program under Wine, whose first start in a new prefix (creating it) takes tens of seconds.
add_custom_target(quorv_tests)

if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(QUORV_TEST_DISCOVERY_TIMEOUT 300)
else()
  set(QUORV_TEST_DISCOVERY_TIMEOUT 60)
endif()

# A test program compiles as a few larger translation units ("unity" batches of up to
# QUORV_TEST_BATCH_SIZE sources): GoogleTest's and GoogleMock's headers and templates are then parsed and
# instantiated once a batch instead of once a file, which roughly halves what the tests cost to build. The
# batches are our own files that include their sources by a path relative to the batch, not CMake's unity
# build, whose absolute paths would make every batch miss the compiler cache in another checkout.
# QUORV_TEST_BATCH_SIZE=1 compiles each test source on its own.
set(QUORV_TEST_BATCH_SIZE 8 CACHE STRING "Test sources per translation unit (1: each on its own)")

function(quorv_test_batches out_var folder)
  set(batches)
  set(batch_text)
  set(batch_count 0)
  set(in_batch 0)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT path MATCHES "\\.cpp$" OR QUORV_TEST_BATCH_SIZE LESS_EQUAL 1)
      list(APPEND batches ${path})
      continue()
    endif()
    file(RELATIVE_PATH relative ${folder} ${path})
    string(APPEND batch_text "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL QUORV_TEST_BATCH_SIZE)
      file(CONFIGURE OUTPUT ${folder}/batch_${batch_count}.cpp CONTENT "${batch_text}" @ONLY)
      list(APPEND batches ${folder}/batch_${batch_count}.cpp)
      math(EXPR batch_count "${batch_count} + 1")
      set(batch_text)
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    file(CONFIGURE OUTPUT ${folder}/batch_${batch_count}.cpp CONTENT "${batch_text}" @ONLY)
    list(APPEND batches ${folder}/batch_${batch_count}.cpp)
  endif()
  set(${out_var} ${batches} PARENT_SCOPE)
endfunction()

# SEPARATE_BATCH lists sources that must not share a translation unit with the others, such as tests that
# include a second driver's headers (each driver defines its own trace macros); they are batched apart.
function(quorv_add_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;SEPARATE_BATCH;LIBS" ${ARGN})
  quorv_test_batches(batches ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches ${arg_SOURCES})
  quorv_test_batches(separate ${CMAKE_CURRENT_BINARY_DIR}/${name}_separate_batches ${arg_SEPARATE_BATCH})
  add_executable(${name} ${batches} ${separate})
  quorv_set_warnings(${name})
  # A test program's own code is GoogleTest's macros and templates, which take longest to optimise and gain
  # nothing from it; the code under test is compiled as the preset says. -Og keeps what a debugger and the
  # sanitizers need and compiles in about 60% of the time -O2 takes.
  if(NOT QUORV_COMPILE_ONLY)
    target_compile_options(${name} PRIVATE -Og)
  endif()
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${QUORV_TEST_DISCOVERY_TIMEOUT}
                       PROPERTIES TIMEOUT 120)
  add_dependencies(quorv_tests ${name})
endfunction()

# quorv_test_program_path(<test> <constant> <program>): the test program reads <program>'s full path from
# `extern const char* const <constant>;` (global namespace). The path comes through a generated source
# rather than a -D, because a build path on the compile line makes every source of the test miss the
# compiler cache in another checkout.
function(quorv_test_program_path test constant program)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${test}_${constant}.cpp)
  file(GENERATE OUTPUT ${source}
       CONTENT "extern const char* const ${constant};\nconst char* const ${constant} = \"$<TARGET_FILE:${program}>\";\n")
  target_sources(${test} PRIVATE ${source})
  add_dependencies(${test} ${program})
endfunction()
