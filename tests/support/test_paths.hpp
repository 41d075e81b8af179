// Where a test finds what lies outside its executable: the source tree (and its
// fixtures), the programs of the build it starts, and the folder for files left for a
// person to look at. CTest hands these over in environment variables, set for every
// test by varneth_tests (cmake/varneth.cmake), rather than the build compiling them
// in: a test object then holds no path of this clone, so a clone elsewhere reuses the
// compile cache. The test main reads them once, before it isolates the environment.
// Asking for a path the run did not get throws, naming the variable: run the tests
// through CTest (`ctest --preset ci`), or set it by hand.
// Thread rule: any thread, once the test main has started.
#pragma once

#include <filesystem>
#include <string_view>

namespace varneth::testing {

// The root of the source tree (VARNETH_TEST_SOURCE_DIR), for fixtures kept beside
// their module: `source_folder() / "src/services/settings/fixtures"`.
std::filesystem::path source_folder();

// tests/fixtures: the fixtures shared by several modules.
std::filesystem::path fixture_folder();

// A program the build made that the test starts (`built_program("varneth-launcher")`),
// from the folders of the PROGRAMS its varneth_tests call names (VARNETH_TEST_PROGRAMS).
std::filesystem::path built_program(std::string_view name);

// The folder of the test executable (VARNETH_TEST_ARTEFACTS), where a test leaves a
// file for a person to look at after the run, such as a rendered picture.
std::filesystem::path artefact_folder();

// Takes the variables above from the environment; the test main calls it first.
void read_test_paths();

}  // namespace varneth::testing
