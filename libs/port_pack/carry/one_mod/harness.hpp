// The test of a carried package before the game sees it: the launcher's own package
// check, every JSON file of the package read as JSON, and every model a blockstate or
// item definition names in the package's own namespaces present in the package. The
// outcome goes to `harness/result.json` in the mod's folder, where the coverage step
// reads `passed` and, per check, its passed and failed counts.
// Thread rule: runs on the calling thread; reads beneath `carry/` without following links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::port_pack::carry {

struct HarnessCheck {
    std::string name;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
};

struct HarnessResult {
    // In the order they run and are written: "package", "json", "models".
    std::vector<HarnessCheck> checks;
    // One sentence per failure, "{path}: {reason}", in the order found.
    std::vector<std::string> failures;

    bool passed() const { return failures.empty(); }
};

// Tests `mod_dir/carry` and writes `mod_dir/harness/result.json` whole. A package that
// fails a check is a result, not an error; only a result that can't be written fails.
Result<HarnessResult> run_carry_harness(std::filesystem::path const& mod_dir);

// The line that sums a result up: "harness: {n} of {m} checks passed" and, when any
// failed, the first failure.
std::string harness_summary(HarnessResult const& result);

}  // namespace varneth::port_pack::carry
