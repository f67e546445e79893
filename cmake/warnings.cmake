# Warnings are errors in every build; third-party headers come in as SYSTEM so they do not trip them.
function(quorv_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                                           -Wnon-virtual-dtor -Wold-style-cast -Werror
                                           # designated initialisers that leave defaulted members out are intended
                                           -Wno-missing-field-initializers)
endfunction()
