# Runs one Qt Test program built for Windows under the cross-compiling
# emulator (wine), with its log in a file that is printed afterwards: Qt
# Test's own output does not reach ctest's pipe from there.
#   cmake -DEMULATOR=wine -DPROGRAM=x.exe -DLOG=x.log "-DARGS=a;b" -P RunQtTest.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS} -o ${LOG},txt RESULT_VARIABLE status)
if(EXISTS ${LOG})
  file(READ ${LOG} log)
  message("${log}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: ${status}")
endif()
