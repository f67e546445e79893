# Warnings are errors in every build; third-party headers come in as SYSTEM so they do not trip them.
function(quorv_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                                           -Wnon-virtual-dtor -Wold-style-cast -Werror
                                           # designated initialisers that leave defaulted members out are intended
                                           -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 at -O3 reports overlapping copies inside std::string concatenation that cannot happen
    # (a known false positive of that release).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
