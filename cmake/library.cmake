# quorv_add_library(<name> SOURCES <files...> LIBS <targets...> [INCLUDE <folder>])
# One static library of a product module: its headers are found from INCLUDE (default src), what it
# links is passed on to its users, and it builds with the project's warnings.
function(quorv_add_library name)
  cmake_parse_arguments(arg "" "INCLUDE" "SOURCES;LIBS" ${ARGN})
  if(NOT arg_INCLUDE)
    set(arg_INCLUDE src)
  endif()
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${arg_INCLUDE})
  target_link_libraries(${name} PUBLIC ${arg_LIBS})
  quorv_set_warnings(${name})
endfunction()

# quorv_add_program(<name> SOURCES <files...> LIBS <targets...>): one program, with the project's warnings.
function(quorv_add_program name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  quorv_set_warnings(${name})
endfunction()
