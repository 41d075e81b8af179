// Records of the build tool's JSON that the native-mod build reads or writes: the
// nested `expansion` of a build diagnostic's span, the lines of its message files, the
// registry build's compiler plan and the package graph the build tool resolves.
// Thread rule: pure functions.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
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

// One line of a check run (`cargo check --message-format=json`), as far as the native
// build reads it; every other key is passed over.
struct Code {
    std::string code;
};
struct Diagnostic {
    std::string level;
    std::string message;
    std::optional<Code> code;
    std::vector<Span> spans;
    std::optional<std::string> rendered;
};
struct CargoMessage {
    std::string reason;
    std::optional<Diagnostic> message;
    std::optional<std::filesystem::path> manifest_path;
};
Result<CargoMessage> read_cargo_message(std::string_view line);

// One line of a registry build's `cargo-messages.jsonl`, told by its "reason".
struct BuildScriptExecuted {
    std::string package_id;
    std::vector<std::string> linked_paths;
};
struct CompilerArtifact {
    std::string package_id;
    std::vector<std::filesystem::path> filenames;
    std::vector<std::string> target_kinds;
};
struct CompilerMessage {
    std::optional<std::string> rendered;
};
struct Other {};
using CargoEvent = std::variant<BuildScriptExecuted, CompilerArtifact, CompilerMessage, Other>;
Result<CargoEvent> parse_cargo_event(std::string_view line);

// What a registry build keeps of its message file, each list in file order:
// artifacts without proc-macros, and the rendered compiler messages.
struct BuildMessages {
    std::vector<BuildScriptExecuted> build_scripts;
    std::vector<CompilerArtifact> artifacts;
    std::vector<std::string> rendered_messages;
};
// Empty lines are passed over; the first bad line ends the read with
// "Cargo build messages: {error}".
Result<BuildMessages> read_build_messages(std::filesystem::path const& file);

// The registry build's compiler plan (`rustc-plan.json`): what the compiler wrapper adds
// to the compilations of the generated package's crates so they see the prebuilt game.
// Both records refuse keys they don't know; inside `crates` and `externs` a key given
// twice keeps the later value.
struct CratePlan {
    std::map<std::string, std::filesystem::path> externs;
    std::vector<std::string> link_args;

    bool operator==(CratePlan const&) const = default;
};

struct Plan {
    std::filesystem::path rustc;
    std::string target;
    std::optional<std::filesystem::path> cache_wrapper;
    std::optional<std::filesystem::path> workspace_wrapper;
    std::vector<std::filesystem::path> search;
    std::filesystem::path native;
    // By manifest folder, compared by components: "a/b/" and "a/./b" are "a/b".
    std::map<std::filesystem::path, CratePlan> crates;

    bool operator==(Plan const&) const = default;
};

// A manifest folder as a key of `crates`: empty and inner "." components dropped.
std::filesystem::path plan_crate_key(std::filesystem::path const& folder);

Result<Plan> read_rustc_plan(std::string_view text);

// Compact JSON, no white space, an unset wrapper as null; fails for a path that is not
// valid UTF-8.
Result<std::string> write_rustc_plan(Plan const& plan);

// The build tool's resolved package graph (`cargo metadata --format-version 1`), as far
// as the registry build reads it; every other key, at every level, is passed over.
struct Target {
    std::vector<std::string> kind;
};
struct Package {
    std::string id;
    std::string name;
    std::string version;
    std::optional<std::string> source{};
    std::optional<std::string> links{};
    std::vector<Target> targets{};
    std::filesystem::path manifest_path;
};
// The `Kind` record of the build tool's metadata, named apart from the `Kind` aliases
// that other files of this module declare and the unity build compiles together.
struct DependencyKind {
    // None for a normal dependency.
    std::optional<std::string> kind;
};
struct Dependency {
    std::string pkg;
    std::vector<DependencyKind> dep_kinds;
};
struct Node {
    std::string id;
    std::vector<Dependency> deps;
};
struct Resolve {
    std::vector<Node> nodes;
};
struct Metadata {
    std::vector<Package> packages;
    std::vector<std::string> workspace_members;
    Resolve resolve;
};

Result<Metadata> read_cargo_metadata(std::string_view output);

// The record name of the registry build's build-data wrapper, used in type messages.
inline constexpr std::string_view k_with_build = "WithBuild";

}  // namespace varneth::native_mods
