# Runs a host program against a bundle that must crash the host emulator
# (the Mac bundle as the linker left it, whose stubs jump through unslid
# addresses), and fails unless the run ends by a signal: an exit status,
# even a failing one, means the bundle loaded and ran or was refused.
execute_process(COMMAND ${HOSTRUN} --plugin ${BUNDLE} ${PROGRAM}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(result MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the run ended with status ${result}, not by a signal:\n${errors}")
endif()
message(STATUS "the run ended by a signal: ${result}")
