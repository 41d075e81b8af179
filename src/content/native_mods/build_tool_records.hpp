// Records of the build tool's JSON that the native-mod build reads or writes: the
// nested `expansion` of a build diagnostic's span, and one crate's entry of the
// registry build's compiler plan.
// Thread rule: pure functions.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

struct Expansion;

// A build diagnostic's span, as far as its expansions go; each level owns the next.
struct Span {
    std::string file_name;
    std::unique_ptr<Expansion> expansion;
};

struct Expansion {
    Span span;
};

Result<std::unique_ptr<Expansion>> read_expansion(std::string_view text);

struct CratePlan {
    std::map<std::string, std::filesystem::path> externs;
    std::vector<std::string> link_args;
};

// Compact JSON, no white space; fails for a library path that is not valid UTF-8.
Result<std::string> write_crate_plan(CratePlan const& plan);

// The record name of the registry build's build-data wrapper, used in type messages.
inline constexpr std::string_view k_with_build = "WithBuild";

}  // namespace varneth::native_mods
