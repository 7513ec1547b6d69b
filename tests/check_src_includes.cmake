# Fails if a file under DIR includes a header of the C++ standard library, or
# a C library header other than the compiler's own freestanding ones: the
# plugin declares the C functions it calls in src/platform/, so it builds
# against no C or C++ library headers of either platform. Run as:
#   cmake -DDIR=... -P check_src_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(freestanding stddef.h stdint.h)
file(GLOB_RECURSE sources ${DIR}/*.h ${DIR}/*.cc)
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
    file(RELATIVE_PATH where ${DIR} ${source})
    if(NOT header MATCHES "\\.h$")
      list(APPEND faults "${where}: <${header}> is a C++ library header")
    elseif(NOT header IN_LIST freestanding)
      list(APPEND faults "${where}: <${header}> is a C library header; declare the call in platform/")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " listing)
  message(FATAL_ERROR "library headers included:\n  ${listing}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files include no library headers beyond ${freestanding}")
