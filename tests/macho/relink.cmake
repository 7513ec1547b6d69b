# Links the Mac bundle again from the build's link file and fails unless the
# result is byte for byte the one the build made.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PYTHON} ${TOOLS}/link_bundle.py ${LINK_FILE} ${WORK}/unfixed ${WORK}/bundle
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the link failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILT} ${WORK}/bundle RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "a second link of the Mac bundle differs from the first")
endif()
