# cmake -DPROGRAM=<canary> -DINPUT=<file to write> -P ExpectUndefinedBehaviourStop.cmake
#
# Runs the undefined-behaviour canary (UndefinedBehaviourCanary.cpp) on an input that makes it
# overflow, and fails unless the program ended with a non-zero status and the checker's report
# of that overflow: a fuzz program that prints the report and goes on passes its replay with a
# fault in it.
if(NOT PROGRAM OR NOT INPUT)
    message(FATAL_ERROR "PROGRAM and INPUT are required")
endif()

file(WRITE ${INPUT} "overflow")
execute_process(COMMAND ${PROGRAM} ${INPUT} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "${out}${err}")

if(NOT report MATCHES "runtime error: signed integer overflow")
    message(FATAL_ERROR "${PROGRAM} did not report the overflow (status ${status}):\n${report}")
endif()

if(status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} reported the overflow and went on to end with status 0:\n${report}")
endif()

message(STATUS "${PROGRAM} stopped at the overflow (status ${status})")
