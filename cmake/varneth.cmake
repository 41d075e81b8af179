# Helpers so that a module or its tests take two lines:
#
#   varneth_library(data_location SOURCES location_file.cpp path_rules.cpp DEPS varneth::base)
#   varneth_tests(data_location SOURCES location_file_test.cpp DEPS varneth::data_location)
#
# A library `name` becomes the static target varneth_<name> with the alias varneth::<name>.
# Headers are found from the folder above the module (`#include "base/result.hpp"`).
# Files built into the executable: varneth_embed_files, in embed_files.cmake.

include(${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)

# Unity builds: each library and test executable compiles its sources in batches, one
# compiler run per batch, so the heavy headers (the standard library, fmt, nlohmann,
# GoogleTest) are parsed, and their templates instantiated and compiled, once per batch
# rather than once per file. A name that two files of one target define in their
# anonymous namespaces clashes in a batch: such helpers carry their file's subject in
# their name. VARNETH_UNITY=OFF builds file by file, as an editor's checks do.
# A last batch of a few files would pay the target's whole headers for little code
# (a batch of one window file cost a third of a full one): fewer than half a batch left
# over are spread over the full batches instead.
# Sixteen to a batch: a window file's own code is small beside the launcher's headers it
# parses (some 20,000 lines), so a cold build on two cores spends less the fewer batches
# there are; a change rebuilds its whole batch, a few seconds more than at eight.
option(VARNETH_UNITY "Compile each target's sources in batches (unity build)" ON)
set(VARNETH_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")
function(varneth_unity target)
  if(NOT VARNETH_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  math(EXPR full "${count} / ${VARNETH_UNITY_BATCH}")
  math(EXPR rest "${count} % ${VARNETH_UNITY_BATCH}")
  set(size ${VARNETH_UNITY_BATCH})
  if(full GREATER 0 AND rest GREATER 0)
    math(EXPR twice_rest "${rest} * 2")
    if(twice_rest LESS VARNETH_UNITY_BATCH)
      math(EXPR size "(${count} + ${full} - 1) / ${full}")
    endif()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${size})
endfunction()

# The headers the precompiled headers of the libraries and of the tests hold: the
# standard library's most used parts and the libraries nearly every module uses. The
# JSON library costs about a quarter of a second in a compiler run that loads it from a
# precompiled header and never uses it (its `_json` literal is declared only, see
# json_literal.cmake), a tenth of what parsing it costs; three in five library batches
# and half of the test batches reach it, so it pays.
set(varneth_common_headers <string> <string_view> <vector> <map> <optional> <functional>
  <memory> <filesystem> <algorithm> <chrono> <span> <variant> <array>
  <tl/expected.hpp> <fmt/core.h> <nlohmann/json.hpp>)

# A library of the system that only a few commands use, found with pkg-config as
# PkgConfig::<prefix>. The release program takes it from its archive where the system
# ships one: a shared copy is mapped and relocated at every start, so a `--help` paid as
# much for it as the command that needs it. The test build's modules are shared objects,
# which these archives (position-dependent thread-local code) cannot join: there, and
# wherever an archive is missing, the shared library stays.
function(varneth_pkg_archive prefix module)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  if(VARNETH_SHARED_MODULES)
    return()
  endif()
  set(archives "")
  foreach(library IN LISTS ${prefix}_LIBRARIES)
    find_library(archive NAMES lib${library}.a HINTS ${${prefix}_LIBRARY_DIRS} NO_CACHE)
    if(NOT archive)
      return()
    endif()
    list(APPEND archives "${archive}")
    unset(archive)
  endforeach()
  # What the archive needs in turn (the C library's maths, zlib) stays shared.
  set(needs ${${prefix}_STATIC_LIBRARIES})
  list(REMOVE_ITEM needs ${${prefix}_LIBRARIES})
  set_property(TARGET PkgConfig::${prefix} PROPERTY INTERFACE_LINK_LIBRARIES ${archives} ${needs} Threads::Threads)
endfunction()

# The folder headers are named from: `src`, `libs` or `tests` above the current folder,
# so a module such as src/game/versions is included as "game/versions/...".
function(varneth_include_root out)
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(parent "${folder}" DIRECTORY)
  while(NOT parent STREQUAL PROJECT_SOURCE_DIR)
    set(folder "${parent}")
    get_filename_component(parent "${folder}" DIRECTORY)
  endwhile()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The test build makes each module a shared library. Linked statically, every test
# executable carries its own copy of nearly the whole launcher (a few hundred megabytes
# each under the sanitizers, mostly their descriptors of globals), and the build needs
# tens of gigabytes; shared, each module is on disk once and a test links in a moment.
# The release build stays static, one program.
option(VARNETH_SHARED_MODULES "Build each module as a shared library (test builds)" OFF)

# All of them in one folder: the loader looks for each library a program needs in every
# folder of its run path in turn, so with a folder per module a window test tried some
# 15,000 paths that do not exist before its first test ran, about a third of its start.
# Each module and program names only the libraries it uses itself (--as-needed), not
# every library below them: the loader compares each name a library needs with every
# library loaded so far, and with the whole tree named by each (a hundred names in the
# launcher's command module, 41 in the average module) those comparisons were a twentieth
# of a start.
if(VARNETH_SHARED_MODULES)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/modules")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-Bsymbolic-functions -Wl,--as-needed")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--as-needed")
endif()

# In the test build the precompiled headers also declare the JSON library's classes
# extern (json_instances.hpp), and base compiles them once: at -O0 under the
# sanitizers every file that used the library compiled their code again. The release
# build optimises, and there the compiler compiles that code anyway to inline it.
set(VARNETH_JSON_INSTANCES OFF)
if(VARNETH_SHARED_MODULES AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VARNETH_JSON_INSTANCES ON)
  list(APPEND varneth_common_headers "${CMAKE_CURRENT_LIST_DIR}/json_instances.hpp")
endif()

function(varneth_library name)
  cmake_parse_arguments(ARG "" "PRECOMPILED" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(VARNETH_SHARED_MODULES)
    add_library(varneth_${name} SHARED ${ARG_SOURCES})
  else()
    add_library(varneth_${name} STATIC ${ARG_SOURCES})
  endif()
  add_library(varneth::${name} ALIAS varneth_${name})
  varneth_include_root(include_root)
  target_include_directories(varneth_${name} PUBLIC ${include_root})
  target_link_libraries(varneth_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  varneth_unity(varneth_${name})
  varneth_library_precompiled_header(varneth_${name} "${ARG_PRECOMPILED}" ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
endfunction()

# The test build (the ci preset) compiles at -O0, but the few small libraries that every
# window test spends most of its time in are compiled at -O1 there: the element tree's
# expansion and layout, the text shaping and the landscape's painting, run for every frame
# of every page, were half of what the window tests cost at -O0 and a sixth at -O1, for a
# few seconds more of compiling their one batch each. The checks of both sanitizers stay in them. They compile
# without the precompiled header, which g++ refuses where __OPTIMIZE__ differs; a library
# of one batch parses its headers once either way.
function(varneth_optimised_in_tests target)
  if(CMAKE_BUILD_TYPE STREQUAL "CI" AND CMAKE_CXX_FLAGS_CI MATCHES "-O0")
    set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# The library whose precompiled header a target that links `deps` reuses: the first of
# them, or of the libraries they reuse it from, that precompiles a header of its own
# (PRECOMPILED); base when none does.
function(varneth_precompiled_header_owner out)
  set(owner varneth_base)
  foreach(dep IN LISTS ARGN)
    if(NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(aliased ${dep} ALIASED_TARGET)
    if(aliased)
      set(dep ${aliased})
    endif()
    get_target_property(dep_owner ${dep} VARNETH_PCH_OWNER)
    if(dep_owner AND NOT dep_owner STREQUAL "varneth_base")
      set(owner ${dep_owner})
      break()
    endif()
  endforeach()
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

# The headers nearly every library batch starts with, compiled once into the precompiled
# header of the lowest library (base) and reused by every other library, so each batch
# does not parse them again. g++ refuses the
# header where a macro it depends on is defined differently, so every library is built
# with the same flags here: one symbol for a shared module's own build (not its own
# varneth_<name>_EXPORTS, which nothing reads) and -pthread, which SDL's and GLib's
# flags bring to some. A library that still differs parses the headers as before
# (-Winvalid-pch says so, an error in the ci preset): slower, never different. clang
# (the fuzzing build) is stricter about a reused header's flags and builds without it.
#
# A library whose own header most libraries above it include, and which is costly to
# parse, names it PRECOMPILED: its precompiled header holds the common headers and that
# one, and every library that links it (or one that reuses its header) reuses that
# instead of base's. The launcher's header reaches some 20,000 lines of the window's
# modules and cost about five seconds in every window batch; loaded precompiled it
# costs one.
function(varneth_library_precompiled_header target header)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL VARNETH_MODULE)
  target_compile_options(${target} PRIVATE -pthread -fpch-preprocess)
  if(target STREQUAL "varneth_base")
    target_precompile_headers(${target} PRIVATE ${varneth_common_headers})
    set(owner ${target})
  elseif(header)
    set(header "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
    target_precompile_headers(${target} PRIVATE ${varneth_common_headers} "${header}")
    set_target_properties(${target} PROPERTIES VARNETH_PCH_HEADER "${header}")
    set(owner ${target})
  else()
    varneth_precompiled_header_owner(owner ${ARGN})
    target_precompile_headers(${target} REUSE_FROM ${owner})
    # Base's header is made with base's usage requirements (the test build's FMT_SHARED
    # among them), which a library that uses nothing of base lacks: g++ refuses the header
    # there unless the library takes them too. Unused, base adds nothing to what it links.
    if(owner STREQUAL "varneth_base")
      target_link_libraries(${target} PRIVATE varneth_base)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES VARNETH_PCH_OWNER ${owner})
endfunction()

# Makes a library position-independent after it was defined (the window's modules,
# which the release build links into a shared object). g++ refuses a precompiled header
# built with other -fpie/-fpic settings than the unit that loads it, and the static
# release build's base compiles its header as the executable's code is compiled (the
# compiler's default -fpie), not with -fpic: such a library reuses instead a copy of
# base's header compiled with -fpic (varneth_base_pic), defined once the first library
# needs it. A library that reuses a PRECOMPILED header of the window's own is
# position-independent with its owner, and the test build's shared base is
# position-independent already.
function(varneth_position_independent target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  get_target_property(owner ${target} VARNETH_PCH_OWNER)
  get_target_property(base_type varneth_base TYPE)
  if(NOT owner STREQUAL "varneth_base" OR target STREQUAL "varneth_base" OR base_type STREQUAL "SHARED_LIBRARY")
    return()
  endif()
  if(NOT TARGET varneth_base_pic)
    set(source "${CMAKE_BINARY_DIR}/varneth_base_pic.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Only the precompiled header of this target is used.\n")
    add_library(varneth_base_pic OBJECT "${source}")
    target_link_libraries(varneth_base_pic PRIVATE varneth::base)
    set_target_properties(varneth_base_pic PROPERTIES POSITION_INDEPENDENT_CODE ON DEFINE_SYMBOL VARNETH_MODULE)
    target_compile_options(varneth_base_pic PRIVATE -pthread -fpch-preprocess)
    target_precompile_headers(varneth_base_pic PRIVATE ${varneth_common_headers})
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM varneth_base_pic)
  add_dependencies(${target} varneth_base_pic)
endfunction()

# The tests' own code is compiled without the sanitizers' checks: every module and
# program a test runs keeps them, and every test runs under their runtime (leaks
# included), but at -O0 the checks around each temporary of a test body and of its
# assertion macros made half of what the compiler emitted for the test files, about a
# third of the whole build.
function(varneth_test_code target)
  if(VARNETH_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

set(VARNETH_LSAN_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
# What every sanitised test process runs with. Without the runtime's watch on
# __tls_get_addr: to find a new block of dynamic TLS it guesses from the block's address
# where glibc keeps its size, and a block that happens to sit 16 bytes into a page gets a
# size read from whatever lies before it. LeakSanitizer's exit scan then walked a range
# that starts near address zero and its tracer died ("Tracer caught signal 11") after
# every test had passed, always in the same programs of a build whose paths put a block
# there. Unwatched, those blocks are no roots of the scan, which can then only report more
# (a pointer kept nowhere but in a dlopened library's thread_local), never less; the
# blocks glibc allocates for them stay suppressed by the runtime itself.
#
# The stack of each allocation is kept to 20 frames (the runtime's own default is 30): at
# -O0 the layout's recursion makes nearly every allocation's deeper frames a stack of
# their own, and storing those took a seventh of a window test's time and 500 MB of
# memory in each window test process. The reports of both sanitizers still name the
# allocating code and its callers above, and the stack of the faulty access is whole.
set(VARNETH_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:malloc_context_size=20")
set(VARNETH_TEST_GROUPS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/test_groups.cmake")

# The headers every test file starts with, compiled once into the precompiled header of
# `target` (the test support library, built with the flags and definitions every test
# executable gets from it) and reused by every test executable. -fpch-preprocess keeps
# the header's name in ccache's preprocessed view, so those files stay cacheable.
# g++ refuses the header where a macro it depends on is defined differently: -pthread
# for every test defines _REENTRANT everywhere, as SDL's and GLib's flags do for some.
function(varneth_test_precompiled_header target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${varneth_common_headers})
  target_compile_options(${target} PRIVATE -fpch-preprocess PUBLIC -pthread)
  set_property(GLOBAL PROPERTY VARNETH_TEST_PCH_TARGET ${target})
endfunction()

# The precompiled header a test executable linking `deps` starts with. Tests of the
# libraries that reuse a PRECOMPILED header reuse one that also holds it: the first such
# test executable compiles it, with the test headers.
function(varneth_test_precompiled_header_of target)
  get_property(pch_target GLOBAL PROPERTY VARNETH_TEST_PCH_TARGET)
  varneth_precompiled_header_owner(owner ${ARGN})
  if(NOT owner STREQUAL "varneth_base" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    get_property(pch_target GLOBAL PROPERTY VARNETH_TEST_PCH_${owner})
    if(NOT pch_target)
      get_target_property(header ${owner} VARNETH_PCH_HEADER)
      target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${varneth_common_headers} "${header}")
      set_property(GLOBAL PROPERTY VARNETH_TEST_PCH_${owner} ${target})
      set(pch_target "")
    endif()
  endif()
  if(pch_target)
    target_precompile_headers(${target} REUSE_FROM ${pch_target})
  endif()
  target_compile_options(${target} PRIVATE -fpch-preprocess)
endfunction()

# One test executable per library or src area; tests are listed when CTest runs them,
# so a build does not pay for starting every sanitised executable once more.
#
#   varneth_tests(account SOURCES ... DEPS ... PROGRAMS varneth-launcher ALONE Suite)
#
# PROGRAMS are executables of the build a test starts; they are built first and found
# through support/test_paths.hpp, like the source tree and the folder for pictures. The
# paths reach the tests in environment variables set by CTest, never as compiled-in
# text, so the test objects hold no path of this clone and every test executable can
# share one precompiled header.
function(varneth_tests name)
  if(NOT VARNETH_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROGRAMS;ALONE" ${ARGN})
  set(target ${name}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} varneth::test_support GTest::gmock)
  varneth_test_precompiled_header_of(${target} ${ARG_DEPS})
  varneth_test_code(${target})
  varneth_unity(${target})

  set(program_folders "")
  foreach(program IN LISTS ARG_PROGRAMS)
    add_dependencies(${target} ${program})
    list(APPEND program_folders "$<TARGET_FILE_DIR:${program}>")
  endforeach()
  list(JOIN program_folders ":" program_folders)
  # Mesa's shader cache is the build's own, shared by every test: the software
  # rasteriser compiles each program the window draws with for every process that draws,
  # a fifth of a window test's time, and reads it back from the cache instead. Tests
  # leave the user's cache alone.
  # Without a session bus address libdbus (under SDL's window) forks to autolaunch one; a
  # fork of a many-threaded sanitized process can inherit a held allocator lock and spin
  # forever before its exec. A bus that is not there fails at once instead; tests that
  # need a bus start their own.
  set(environment
    "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-shader-cache"
    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/session-bus"
    "LSAN_OPTIONS=suppressions=${VARNETH_LSAN_SUPPRESSIONS}:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1"
    "ASAN_OPTIONS=${VARNETH_ASAN_OPTIONS}"
    "VARNETH_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "VARNETH_TEST_ARTEFACTS=$<TARGET_FILE_DIR:${target}>"
    "VARNETH_TEST_PROGRAMS=${program_folders}")

  # Tests are listed when CTest runs (test_groups.cmake), in groups of a suite that
  # share one process. The tests of an ALONE suite run each in a process of its own: they
  # set what the launcher reads once per process or count what a process-wide cache
  # has done.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(varneth_test_executable [==[$<TARGET_FILE:${target}>]==])
set(varneth_test_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(varneth_test_name [==[${target}]==])
set(varneth_test_environment [==[${environment}]==])
set(varneth_test_environment_changes [==[${VARNETH_TEST_ENVIRONMENT_CHANGES}]==])
set(varneth_test_list ${target}_cases)
set(varneth_test_alone [==[${ARG_ALONE}]==])
include([==[${VARNETH_TEST_GROUPS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
