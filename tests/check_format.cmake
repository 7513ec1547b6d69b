# Fails when a C++ source of the tree is not laid out as .clang-format says.
# Run as: cmake -DCLANG_FORMAT=... -DSOURCE_DIR=<the tree> -P check_format.cmake
cmake_minimum_required(VERSION 3.25)
set(sources "")
foreach(folder src emu tools tests bench)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.c)
  list(APPEND sources ${found})
endforeach()
if(NOT sources)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR}
                ERROR_VARIABLE complaints RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "not laid out as .clang-format says (clang-format -i fixes it):\n${complaints}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources laid out as .clang-format says")
