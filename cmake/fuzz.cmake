# lbs_add_fuzzer(name SOURCES src... [LIBRARIES lib...] [INCLUDES dir...] CORPUS dir...)
# A libFuzzer target <name>_fuzzer, built only in the fuzz tree (LBS_FUZZ, clang),
# and the suite test fuzz.<name>: every input of the seed corpus in the dirs, then
# LBS_FUZZ_TEST_SECONDS (default 3) of new inputs. New inputs go to a folder of
# the build, crashes beside it; the corpus in the tree is only read. Elsewhere
# the call does nothing, so it may sit beside the code it fuzzes.
set(LBS_FUZZ_TEST_SECONDS 3 CACHE STRING "How long the suite runs each fuzz target")

function(lbs_add_fuzzer name)
  if(NOT LBS_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;INCLUDES;CORPUS")
  if(NOT arg_SOURCES OR NOT arg_CORPUS)
    message(FATAL_ERROR "lbs_add_fuzzer(${name}): SOURCES and CORPUS are required")
  endif()
  list(TRANSFORM arg_CORPUS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set(target ${name}_fuzzer)
  add_executable(${target} ${arg_SOURCES})
  target_include_directories(${target} PRIVATE ${arg_INCLUDES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${target})

  set(found ${CMAKE_BINARY_DIR}/fuzz/found/${name})
  file(MAKE_DIRECTORY ${found})
  add_test(NAME fuzz.${name}
           COMMAND sh -c "exec \"$0\" -max_total_time=\"\${LBS_FUZZ_SECONDS:-3}\" \"$@\""
                   $<TARGET_FILE:${target}> -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/${name}- ${found} ${arg_CORPUS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
endfunction()

if(LBS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LBS_FUZZ needs clang (libFuzzer): use the fuzz preset")
  endif()
  add_custom_target(fuzzers)
endif()
