# QUORV_COMPILE_ONLY (set by a toolchain for a target we can compile for but not link, such as ARM64
# Windows): every target still compiles all of its sources, and each link or archive step only leaves an
# empty file in place of its output, so that dependent targets build in the same order as in a real build.
option(QUORV_COMPILE_ONLY "Compile every source, link nothing" OFF)
if(QUORV_COMPILE_ONLY)
  set(stub "<CMAKE_COMMAND> -E touch <TARGET>")
  set(CMAKE_CXX_LINK_EXECUTABLE "${stub}")
  set(CMAKE_CXX_CREATE_SHARED_LIBRARY "${stub}")
  set(CMAKE_CXX_CREATE_SHARED_MODULE "${stub}")
  set(CMAKE_CXX_CREATE_STATIC_LIBRARY "${stub}")
  set(CMAKE_CXX_ARCHIVE_CREATE "${stub}")
  set(CMAKE_CXX_ARCHIVE_APPEND "")
  set(CMAKE_CXX_ARCHIVE_FINISH "")
  # Nothing built here runs, and clang's warnings come from its front end, so optimising only costs time
  # (about a third of each compile). The option comes after the build type's -O3 and wins.
  add_compile_options(-O0)
endif()
