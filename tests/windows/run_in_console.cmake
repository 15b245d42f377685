# Runs test cases of a Windows test program in a console: `script` gives Wine a
# pseudo-terminal, of which Wine makes the program's console. Fails unless COUNT cases
# ran and every one of them passed (none skipped).
#   cmake -DRUNNER=... -DPREFIX=... -DPROGRAM=... -DFILTER=... -DCOUNT=... -DREPORT=... -P
file(REMOVE "${REPORT}")
execute_process(
  COMMAND script -qec "'${RUNNER}' '${PREFIX}' '${PROGRAM}' --gtest_filter=${FILTER} --gtest_output=xml:Z:${REPORT}" /dev/null
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT EXISTS "${REPORT}")
  message(FATAL_ERROR "no test report (status ${status}):\n${out}\n${err}")
endif()
file(READ "${REPORT}" report)
message("${report}")
if(NOT status EQUAL 0 OR NOT report MATCHES "<testsuites tests=\"${COUNT}\" failures=\"0\" disabled=\"0\" errors=\"0\""
   OR report MATCHES "<skipped")
  message(FATAL_ERROR "the console cases did not all pass (status ${status})")
endif()
