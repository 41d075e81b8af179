# Read by CTest for each test executable (varneth_tests in varneth.cmake writes the
# variables below): lists the executable's tests and gives CTest one test per group of
# up to eight tests, of one suite or of a few small ones, run by one process of the
# executable.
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
#   varneth_test_environment_changes  changes to variables they inherit, as CTest's
#                             ENVIRONMENT_MODIFICATION takes them (a list, maybe empty)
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
  if(varneth_test_environment_changes)
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT_MODIFICATION "${varneth_test_environment_changes}")
  endif()
  if(count EQUAL 1)
    set_tests_properties("${name}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
  set(group_names ${group_names} "${name}" PARENT_SCOPE)
endfunction()

# Suites that fit a group share one with the suites listed after them, up to eight
# tests in all: two in three suites hold one to three tests, and a process for each paid
# a start of the executable (a fifth of a second, most of it loading and relocating the
# modules) for a few milliseconds of tests. The group is named after its suites
# ("First+Second"); a suite alone keeps its own name.
set(pack_names "")
set(pack_filters "")
set(pack_count 0)
set(pack_single "")

function(varneth_flush_pack)
  if(pack_count EQUAL 0)
    return()
  endif()
  list(LENGTH pack_names suites)
  if(suites EQUAL 1 AND pack_count EQUAL 1)
    varneth_add_group("${pack_single}" "${pack_single}" 1)
  else()
    list(JOIN pack_names "+" name)
    list(JOIN pack_filters ":" filter)
    varneth_add_group("${name}" "${filter}" ${pack_count})
  endif()
  set(group_names ${group_names} PARENT_SCOPE)
  set(pack_names "" PARENT_SCOPE)
  set(pack_filters "" PARENT_SCOPE)
  set(pack_count 0 PARENT_SCOPE)
  set(pack_single "" PARENT_SCOPE)
endfunction()

# Adds the groups of one suite: into the pack when it fits a group, else numbered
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
    math(EXPR together "${pack_count} + ${count}")
    if(together GREATER varneth_group_size)
      varneth_flush_pack()
      set(together ${count})
    endif()
    list(APPEND pack_names "${suite}")
    list(APPEND pack_filters "${suite}.*")
    set(pack_single "${suite}.${tests}")
    set(pack_names "${pack_names}" PARENT_SCOPE)
    set(pack_filters "${pack_filters}" PARENT_SCOPE)
    set(pack_count ${together} PARENT_SCOPE)
    set(pack_single "${pack_single}" PARENT_SCOPE)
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
varneth_flush_pack()
set(${varneth_test_list} ${group_names})
