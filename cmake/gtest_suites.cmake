# Writes a CTest file with one test per GoogleTest suite of a test program:
# each suite runs in one process (--gtest_filter=Suite.*). Starting a test
# program with its QApplication costs more than most tests themselves, so a
# process per suite rather than per test keeps the whole run short while a
# failing suite still names itself and prints its failing tests.
#
# A suite's cost is its number of tests, so that CTest starts the big ones
# first; the suites named in SLOW_SUITES (comma-separated) start before all
# others, as a run on two cores would otherwise end waiting for one of them.
#
#   cmake -D TEST_EXECUTABLE=<program> -D TEST_PREFIX=<name> -D TEST_TIMEOUT=<s>
#         [-D SLOW_SUITES=<Suite,Suite>] -D OUTPUT=<file> -P gtest_suites.cmake
cmake_policy(VERSION 3.20)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "Could not list the tests of ${TEST_EXECUTABLE} (${result}):\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" slow_suites "${SLOW_SUITES}")
set(suites "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ...");
  # the tests below them are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_of_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
    math(EXPR tests_of_${suite} "${tests_of_${suite}} + 1")
  endif()
endforeach()
set(content "")
foreach(suite IN LISTS suites)
  set(name "${TEST_PREFIX}:${suite}")
  set(cost ${tests_of_${suite}})
  if(suite IN_LIST slow_suites)
    set(cost 100000)
  endif()
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen"
    " TIMEOUT ${TEST_TIMEOUT} COST ${cost})\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
