// The registry build's compiler plan, `rustc-plan.json`: which compiler alone may run,
// the target, the wrappers the launcher's own environment named, the prebuilt game's
// search folders and native folder, and per package (by its manifest folder) the
// extern crates and linker arguments its compilations get. Read strictly: an unknown or
// repeated key, a missing one or a wrong type is refused.
// Thread rule: pure functions; many wrapper processes read one plan at once.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

struct PlanBindings {
    std::map<std::string, std::filesystem::path> externs;
    std::vector<std::string> link_args;
};

struct RustcPlan {
    std::filesystem::path rustc;
    std::string target;
    std::optional<std::filesystem::path> cache_wrapper;
    std::optional<std::filesystem::path> workspace_wrapper;
    std::vector<std::filesystem::path> search;
    std::filesystem::path native;
    // By manifest folder, compared component by component.
    std::map<std::filesystem::path, PlanBindings> crates;
};

Result<RustcPlan> read_rustc_plan(std::string_view text);
// Compact JSON in the record's key order, null for an unset wrapper.
std::string write_rustc_plan(RustcPlan const& plan);

}  // namespace varneth::native_mods
