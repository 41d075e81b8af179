# Read by CTest for each test executable (varneth_tests in varneth.cmake writes the
# variables below): lists the executable's tests and gives CTest one test per group of
# up to eight tests of one suite, run by one process of the executable.
#
# A window test executable loads some 250 shared libraries before its first test runs,
# a third of a second, and the suite starts its executables thousands of times; a
# process per group pays that once for up to eight tests, while groups stay small
# enough to spread over every core. With VARNETH_TEST_EACH set in the environment each
# test runs alone under its own name, as `ctest -R Suite.Test` needs:
#
#   VARNETH_TEST_EACH=1 ctest --preset ci -R 'SceneBake\.'
#
#   varneth_test_executable   the executable
#   varneth_test_directory    its folder, where its tests run and its listing is kept
#   varneth_test_name         the executable's target name
#   varneth_test_environment  the tests' environment (a list)
#   varneth_test_list         the variable the groups' names are put in
#   varneth_test_alone        suites whose tests each need a process of their own

set(varneth_group_size 8)

if(NOT EXISTS "${varneth_test_executable}")
  add_test(${varneth_test_name}_NOT_BUILT ${varneth_test_name}_NOT_BUILT)
  return()
endif()

# The listing is kept until the executable is built again.
set(listing "${varneth_test_directory}/${varneth_test_name}_tests.txt")
if(NOT EXISTS "${listing}" OR "${varneth_test_executable}" IS_NEWER_THAN "${listing}")
  execute_process(COMMAND "${varneth_test_executable}" --gtest_list_tests
    WORKING_DIRECTORY "${varneth_test_directory}"
    TIMEOUT 60
    OUTPUT_VARIABLE tests_listed
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listing_result)
  if(NOT listing_result EQUAL 0)
    # A test named after the failure, so the run reports it instead of losing the tests.
    add_test(${varneth_test_name}_CANNOT_LIST "${varneth_test_executable}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${listing}.part" "${tests_listed}")
  file(RENAME "${listing}.part" "${listing}")
else()
  file(READ "${listing}" tests_listed)
endif()

function(varneth_add_group name filter count)
  add_test("${name}" "${varneth_test_executable}" "--gtest_filter=${filter}")
  math(EXPR timeout "300 * ${count}")
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${varneth_test_directory}"
    TIMEOUT ${timeout}
    ENVIRONMENT "${varneth_test_environment}")
  if(count EQUAL 1)
    set_tests_properties("${name}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
  set(group_names ${group_names} "${name}" PARENT_SCOPE)
endfunction()

# Adds the groups of one suite: its name alone when it fits one group, else numbered
# ("Suite[2/3]": CTest keeps the times of earlier runs by names without spaces).
function(varneth_add_suite suite)
  set(tests ${ARGN})
  list(LENGTH tests count)
  if(count EQUAL 0)
    return()
  endif()
  # CTest reads this file under the oldest policies, where if() has no IN_LIST.
  list(FIND varneth_test_alone "${suite}" alone)
  if(DEFINED ENV{VARNETH_TEST_EACH} OR NOT alone EQUAL -1)
    foreach(test IN LISTS tests)
      varneth_add_group("${suite}.${test}" "${suite}.${test}" 1)
    endforeach()
  elseif(count LESS_EQUAL varneth_group_size)
    if(count EQUAL 1)
      varneth_add_group("${suite}.${tests}" "${suite}.${tests}" 1)
    else()
      varneth_add_group("${suite}" "${suite}.*" ${count})
    endif()
  else()
    math(EXPR groups "(${count} + ${varneth_group_size} - 1) / ${varneth_group_size}")
    math(EXPR size "(${count} + ${groups} - 1) / ${groups}")
    math(EXPR last "${groups} - 1")
    foreach(index RANGE ${last})
      math(EXPR first "${index} * ${size}")
      list(SUBLIST tests ${first} ${size} members)
      list(TRANSFORM members PREPEND "${suite}.")
      list(LENGTH members in_group)
      list(JOIN members ":" filter)
      math(EXPR group "${index} + 1")
      varneth_add_group("${suite}[${group}/${groups}]" "${filter}" ${in_group})
    endforeach()
  endif()
  set(group_names ${group_names} PARENT_SCOPE)
endfunction()

# GoogleTest lists "Suite." lines, each followed by its tests indented by two spaces;
# parameterised ones carry a comment after "#".
set(group_names "")
set(suite "")
set(suite_tests "")
string(REPLACE "\n" ";" lines "${tests_listed}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" name)
  if(name STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  ")
    list(APPEND suite_tests "${name}")
  elseif(name MATCHES "\\.$")
    varneth_add_suite("${suite}" ${suite_tests})
    string(REGEX REPLACE "\\.$" "" suite "${name}")
    set(suite_tests "")
  endif()
endforeach()
varneth_add_suite("${suite}" ${suite_tests})
set(${varneth_test_list} ${group_names})
