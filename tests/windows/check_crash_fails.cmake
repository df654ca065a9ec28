# A program that faults under the test runner must end with a code other than 0, having run.
# Wants RUNNER, ARCH, PREFIX and PROGRAM.
execute_process(COMMAND ${RUNNER} ${ARCH} ${PREFIX} ${PROGRAM}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out MATCHES "faulting on purpose")
  message(FATAL_ERROR "the program did not run (exit ${status}):\n${out}\n${err}")
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "a program that faulted ended with exit code 0:\n${err}")
endif()
message(STATUS "a program that faulted ended with exit code ${status}")
