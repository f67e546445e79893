# spdlog and fmt come from Debian. The Linux build links the compiled libraries; the Windows cross build
# has no mingw-w64 packages of them, so it uses the same Debian headers in header-only mode through a
# staging folder that exposes just those two include trees (never the rest of /usr/include).
if(WIN32)
  set(stage ${CMAKE_BINARY_DIR}/third_party/include)
  file(MAKE_DIRECTORY ${stage})
  file(CREATE_LINK /usr/include/spdlog ${stage}/spdlog SYMBOLIC)
  file(CREATE_LINK /usr/include/fmt ${stage}/fmt SYMBOLIC)
  add_library(quorv_spdlog INTERFACE)
  target_include_directories(quorv_spdlog SYSTEM INTERFACE ${stage})
  target_compile_definitions(quorv_spdlog INTERFACE FMT_HEADER_ONLY SPDLOG_FMT_EXTERNAL)
  target_link_libraries(quorv_spdlog INTERFACE Threads::Threads)
else()
  find_package(spdlog REQUIRED)
  add_library(quorv_spdlog INTERFACE)
  target_link_libraries(quorv_spdlog INTERFACE spdlog::spdlog)
endif()
