# GoogleTest and GoogleMock as GTest::gtest, GTest::gmock and GTest::gtest_main on both builds.
#
# The Linux build links Debian's compiled libraries. The Windows cross build has no mingw-w64 package of
# them, so it compiles Debian's sources (package googletest) into its own build tree: static, never
# installed, and built only when a test program links them. Their own warning flags are theirs; ours are
# set per target (quorv_set_warnings) and never reach them.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

set(QUORV_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources the Windows build compiles")
if(NOT EXISTS ${QUORV_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${QUORV_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
endif()

# A function, so that the settings below stay GoogleTest's and do not leak into the rest of the tree. Its
# own CMake files name the libraries GTest::gtest, GTest::gmock and GTest::gtest_main, as find_package does.
function(quorv_add_googletest)
  set(BUILD_GMOCK ON)
  set(INSTALL_GTEST OFF)
  set(BUILD_SHARED_LIBS OFF)
  # GoogleTest looks for Python for its own test scripts, which we never build; the search costs seconds.
  set(CMAKE_DISABLE_FIND_PACKAGE_Python ON)
  add_subdirectory(${QUORV_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL)
endfunction()
quorv_add_googletest()
