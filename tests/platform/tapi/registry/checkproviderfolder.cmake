# Configures the tree once more with an extra provider folder (EXTRA/trial), builds only the
# listing program and checks that the new provider is registered in the order of its rank
# and created through the generated table. Run by ctest (lineproviders.folder).
foreach(var SOURCE EXTRA BINARY GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "checkproviderfolder.cmake needs -D${var}=...")
  endif()
endforeach()

set(launcher "")
if(LAUNCHER)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
                  -DCMAKE_BUILD_TYPE=Debug -DTEMBREL_BENCH=OFF -DTEMBREL_EXTRA_PROVIDERS=${EXTRA} ${launcher}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with ${EXTRA} failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --parallel 2 --target tembrel-lineproviders
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building tembrel-lineproviders failed:\n${output}")
endif()

execute_process(COMMAND ${BINARY}/tests/tembrel-lineproviders
                RESULT_VARIABLE result OUTPUT_VARIABLE listed ERROR_VARIABLE errors)
set(expected "simulated\nsip\ntrial\nmodem\n")
if(NOT result EQUAL 0 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "registered providers:\n${listed}${errors}\nexpected:\n${expected}")
endif()
execute_process(COMMAND ${BINARY}/tests/tembrel-lineproviders trial
                RESULT_VARIABLE result OUTPUT_VARIABLE created ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT created STREQUAL "Zkušební poskytovatel\n")
  message(FATAL_ERROR "the trial provider was not created through the table: ${created}${errors}")
endif()
message(STATUS "the trial provider folder is registered after sip, before modem")
