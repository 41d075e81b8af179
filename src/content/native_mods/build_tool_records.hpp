// Records of the build tool's JSON that the native-mod build reads or writes: the
// nested `expansion` of a build diagnostic's span, and one crate's entry of the
// registry build's compiler plan.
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
struct DiagnosticCode {
    std::string code;
};
struct Diagnostic {
    std::string level;
    std::string message;
    std::optional<DiagnosticCode> code;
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
struct OtherEvent {};
using CargoEvent = std::variant<BuildScriptExecuted, CompilerArtifact, CompilerMessage, OtherEvent>;
Result<CargoEvent> parse_cargo_event(std::string_view line);

// What a registry build keeps of its message file, each list in file order:
// artifacts without proc-macros, and the rendered compiler messages.
struct CargoBuildMessages {
    std::vector<BuildScriptExecuted> build_scripts;
    std::vector<CompilerArtifact> artifacts;
    std::vector<std::string> rendered_messages;
};
// Empty lines are passed over; the first bad line ends the read with
// "Cargo build messages: {error}".
Result<CargoBuildMessages> read_cargo_messages(std::filesystem::path const& file);

struct CratePlan {
    std::map<std::string, std::filesystem::path> externs;
    std::vector<std::string> link_args;
};

// Compact JSON, no white space; fails for a library path that is not valid UTF-8.
Result<std::string> write_crate_plan(CratePlan const& plan);

// The record name of the registry build's build-data wrapper, used in type messages.
inline constexpr std::string_view k_with_build = "WithBuild";

}  // namespace varneth::native_mods
