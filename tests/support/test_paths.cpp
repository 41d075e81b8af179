/*
 * Copies three environment variables into file-level records once, then answers each path question
 * from those records, so later changes to the environment do not move the answers.
 */
#include "support/test_paths.hpp"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace varneth::testing {

namespace fs = std::filesystem;

namespace {

struct Variable {
    char const* name;
    std::optional<std::string> value;
};

// Written once by read_test_paths before any test runs, read-only afterwards.
Variable s_source{"VARNETH_TEST_SOURCE_DIR", std::nullopt};
Variable s_programs{"VARNETH_TEST_PROGRAMS", std::nullopt};
Variable s_artefacts{"VARNETH_TEST_ARTEFACTS", std::nullopt};

std::string const& value_of(Variable const& variable) {
    if (!variable.value) {
        throw std::runtime_error(std::string(variable.name) +
                                 " is not set: run the tests through CTest, which sets it");
    }
    return *variable.value;
}

}  // namespace

void read_test_paths() {
    for (Variable* variable : {&s_source, &s_programs, &s_artefacts}) {
        char const* value = std::getenv(variable->name);
        // An unset variable becomes nullopt, and value_of throws for it only when a test asks; one
        // set to an empty value counts as set.
        variable->value = value ? std::optional<std::string>(value) : std::nullopt;
    }
}

fs::path source_folder() { return value_of(s_source); }

fs::path fixture_folder() { return source_folder() / "tests" / "fixtures"; }

fs::path artefact_folder() { return value_of(s_artefacts); }

fs::path built_program(std::string_view name) {
    std::string const& folders = value_of(s_programs);
    // The first folder that holds the name wins. With "/a:/b" the rounds try "/a" (start 0, end 2)
    // and "/b" (start 3, end 5), then start is 6, past the size of 5, and the loop ends.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (fs::exists(candidate)) return candidate;
        start = end + 1;
    }
    throw std::runtime_error(std::string(name) + " is not among the programs of VARNETH_TEST_PROGRAMS (" + folders +
                             "): name it in the PROGRAMS of the test's varneth_tests call");
}

}  // namespace varneth::testing
