# Fails unless LIBRARY's dynamic symbol table defines exactly the names in
# EXPECTED (a ;-list): the CoreFoundation calls, and nothing of the
# implementation.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(defined "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(missing ${EXPECTED})
list(REMOVE_ITEM missing ${defined})
set(extra ${defined})
list(REMOVE_ITEM extra ${EXPECTED})
if(missing OR extra)
  message(FATAL_ERROR "exports differ\n  missing: ${missing}\n  unexpected: ${extra}")
endif()
list(LENGTH defined count)
message(STATUS "${count} calls exported, as expected")
