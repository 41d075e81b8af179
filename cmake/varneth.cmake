# Helpers so that a module or its tests take two lines:
#
#   varneth_library(data_location SOURCES location_file.cpp path_rules.cpp DEPS varneth::base)
#   varneth_tests(data_location SOURCES location_file_test.cpp DEPS varneth::data_location)
#
# A library `name` becomes the static target varneth_<name> with the alias varneth::<name>.
# Headers are found from the folder above the module (`#include "base/result.hpp"`).

# The folder headers are named from: `src`, `libs` or `tests` above the current folder,
# so a sub-module such as src/backend/versions is included as "backend/versions/...".
function(varneth_include_root out)
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(parent "${folder}" DIRECTORY)
  while(NOT parent STREQUAL PROJECT_SOURCE_DIR)
    set(folder "${parent}")
    get_filename_component(parent "${folder}" DIRECTORY)
  endwhile()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

function(varneth_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(varneth_${name} STATIC ${ARG_SOURCES})
  add_library(varneth::${name} ALIAS varneth_${name})
  varneth_include_root(include_root)
  target_include_directories(varneth_${name} PUBLIC ${include_root})
  target_link_libraries(varneth_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

set(VARNETH_LSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/lsan.supp")

# One test executable per library or src area; tests are listed when CTest runs them,
# so a build does not pay for starting every sanitised executable once more.
function(varneth_tests name)
  if(NOT VARNETH_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} varneth::test_support GTest::gmock)
  # Fixtures shared by several modules live in tests/fixtures.
  target_compile_definitions(${name}_tests PRIVATE VARNETH_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <filesystem>)
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${VARNETH_LSAN_SUPPRESSIONS}:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      TIMEOUT 300)
endfunction()
