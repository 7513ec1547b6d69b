# Fails unless LIBRARY's dynamic symbol table defines exactly the names in
# EXPECTED, a file of one name a line: the library's calls, and nothing of
# its implementation. Run as:
#   cmake -DNM=... -DLIBRARY=... -DEXPECTED=... -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(actual "")
foreach(line IN LISTS lines)
  # "address type name"; the absolute symbols of version nodes are not exports.
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND actual ${CMAKE_MATCH_2})
  endif()
endforeach()
file(STRINGS ${EXPECTED} expected)
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
set(unexpected ${actual})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
  message(FATAL_ERROR "${LIBRARY} exports differ from ${EXPECTED}\n"
                      "  missing: ${missing}\n  unexpected: ${unexpected}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exported symbols, as listed")
