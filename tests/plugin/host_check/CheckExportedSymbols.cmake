# A plug-in binary exports exactly the entry points of its format: every other exported symbol
# could clash with a same-named one of another plug-in or of the host in the same process.
#   -DNM=<nm> -DLIBRARY=<shared library> -DEXPECTED=<names separated by ",">
execute_process(
    COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY} (${result}): ${errors}")
endif()

string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND exported "${name}")
endforeach()
list(SORT exported)

string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)

list(LENGTH exported count)
message(STATUS "${LIBRARY}: ${count} exported symbols")
if(NOT exported STREQUAL expected)
    list(LENGTH exported count)
    list(SUBLIST exported 0 40 first)
    string(REPLACE ";" "\n  " first "${first}")
    message(FATAL_ERROR "expected exactly these exported symbols: ${EXPECTED}\n"
                        "found ${count}, the first ones:\n  ${first}")
endif()
