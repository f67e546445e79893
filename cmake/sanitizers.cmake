# Sanitizer builds apply to every target, including the programs that tests start as child processes.
set(QUORV_SANITIZE "" CACHE STRING "address;undefined, thread, or empty")
if(QUORV_SANITIZE)
  string(REPLACE ";" "," sanitize_list "${QUORV_SANITIZE}")
  add_compile_options(-fsanitize=${sanitize_list} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${sanitize_list})
endif()
