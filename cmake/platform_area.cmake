# quorv_platform_area(<area> [SIM_SOURCES <files...>] [SIM_LIBS <targets...>] [WINDOWS_LIBS <libs...>]
#                     [DEPENDS <platform targets...>] [SIM_KEEP_SYMBOLS <symbols...>])
# One platform area as the library platform_<area>. On Windows it is the SDK: an interface library that
# adds our include folder (for what the SDK lacks) and the system import libraries. Elsewhere it is the
# stand-in built from sim/, with the shared stand-in scripting of platform_winsim. SIM_KEEP_SYMBOLS names
# `extern "C"` symbols whose object files every program that links the stand-in keeps, though nothing calls
# them: files whose static initialisers register something (platform/sim/class_registry.h). The area's
# tests/ folder joins the build whenever platform tests are built, on both sides.
#
# The stand-ins are shared libraries, as Windows' system libraries are: a library that a program loads at
# run time (the camera's COM server, a driver) then sees the program's handle table, class registry,
# thread error information and scripted calls, not copies of its own. The fuzz build keeps them static:
# it links with libc++, which only its programs are told to use.
if(QUORV_FUZZ)
  set(QUORV_STAND_IN_LIBRARY_KIND STATIC)
else()
  set(QUORV_STAND_IN_LIBRARY_KIND SHARED)
endif()
function(quorv_platform_area area)
  cmake_parse_arguments(arg "" "" "SIM_SOURCES;SIM_LIBS;WINDOWS_LIBS;DEPENDS;SIM_KEEP_SYMBOLS" ${ARGN})
  set(target platform_${area})
  if(WIN32)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE include)
    target_link_libraries(${target} INTERFACE ${arg_DEPENDS} ${arg_WINDOWS_LIBS})
  elseif(NOT arg_SIM_SOURCES)
    # A header-only stand-in.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE include)
    target_link_libraries(${target} INTERFACE ${arg_DEPENDS} platform_winsim ${arg_SIM_LIBS})
  else()
    add_library(${target} ${QUORV_STAND_IN_LIBRARY_KIND} ${arg_SIM_SOURCES})
    target_include_directories(${target} PUBLIC include PRIVATE sim)
    target_link_libraries(${target} PUBLIC ${arg_DEPENDS} platform_winsim ${arg_SIM_LIBS})
    foreach(symbol IN LISTS arg_SIM_KEEP_SYMBOLS)
      target_link_options(${target} INTERFACE "LINKER:--undefined=${symbol}")
    endforeach()
    quorv_set_warnings(${target})
  endif()
  if(QUORV_BUILD_PLATFORM_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()
