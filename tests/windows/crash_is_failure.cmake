# Runs the crashing program the way the tests run and fails unless it started and ended
# with a failure status.
#   cmake -DRUNNER=... -DPREFIX=... -DPROGRAM=... -P crash_is_failure.cmake
execute_process(COMMAND "${RUNNER}" "${PREFIX}" "${PROGRAM}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out MATCHES "crashing now")
  message(FATAL_ERROR "the program did not start: status ${status}\n${out}\n${err}")
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "a crash ended with status 0")
endif()
message(STATUS "a crash ended with status ${status}")
