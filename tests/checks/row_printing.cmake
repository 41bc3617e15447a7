# Fails when a row of a parameterised test of the given test program would be shown as raw bytes
# in a failure ("56-byte object <9F-A4 ...>"): every row type needs a PrintTo or printable fields.
# Usage: cmake -DPROGRAM=<test program> [-DEMULATOR=<emulator|its|arguments>] -P row_printing.cmake
# (EMULATOR: what runs a program of another machine, its words separated by "|").
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${result}")
endif()
string(REGEX MATCHALL "[^\n]*-byte object[^\n]*" unreadable "${listing}")
if(unreadable)
    list(JOIN unreadable "\n" shown)
    message(FATAL_ERROR "rows that a failure would show as bytes (give their type a PrintTo):\n${shown}")
endif()
