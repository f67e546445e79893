# quorv_add_test(<name> SOURCES <files...> LIBS <targets...>): one GoogleTest program, registered with CTest.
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

function(quorv_add_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  quorv_set_warnings(${name})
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
