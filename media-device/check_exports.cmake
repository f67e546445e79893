# cmake -DLIBRARY=<file> -DTOOL=<nm or objdump> -DFORMAT=<elf|pe> -P check_exports.cmake
# Fails unless the camera library exports exactly DllGetClassObject and DllCanUnloadNow: the frame server
# finds the library by these two names, and nothing else of it is anyone's business.
if(FORMAT STREQUAL "pe")
  execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  # The names follow the "[Ordinal/Name Pointer] Table" heading, one "[   n] Name" line each, up to the
  # first empty line.
  string(FIND "${listing}" "[Ordinal/Name Pointer] Table" start)
  set(table "")
  if(start GREATER_EQUAL 0)
    string(SUBSTRING "${listing}" ${start} -1 table)
    string(FIND "${table}" "\n\n" end)
    string(SUBSTRING "${table}" 0 ${end} table)
  endif()
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" entries "${table}")
  set(names)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND names ${name})
  endforeach()
else()
  execute_process(COMMAND ${TOOL} -D --defined-only --format=posix ${LIBRARY} OUTPUT_VARIABLE listing
                  RESULT_VARIABLE failed)
  string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${listing}")
  list(TRANSFORM names STRIP)
endif()
if(failed)
  message(FATAL_ERROR "could not list the exports of ${LIBRARY}")
endif()
list(SORT names)
if(NOT names STREQUAL "DllCanUnloadNow;DllGetClassObject")
  message(FATAL_ERROR "${LIBRARY} exports [${names}], expected exactly DllCanUnloadNow and DllGetClassObject")
endif()
