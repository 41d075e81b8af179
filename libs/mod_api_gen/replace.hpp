// The replace pass over a staged copy of the game source: every eligible function of
// the game crate's `game` module, and every function another workspace crate marks
// `#[varneth_mod_api_macros::replaceable]`, gets a slot in its crate's slot table, a
// dispatch at the top of its body, a reader and an installer. Files change by text
// edits at byte offsets; every byte outside the edits stays.
//
// The pass generates every crate first and writes only when all succeeded, and then
// only regular files inside the workspace root, never through a link. Progress lines
// go to the caller's line sink, never to a standard stream.
// Thread rule: called on one thread, which examines the modules of a crate on a few
// helper threads and itself; keeps nothing between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_api_gen/crate_paths.hpp"
#include "mod_api_gen/eligibility.hpp"
#include "mod_source/modules.hpp"

namespace varneth::mod_api_gen {

// Receives one finished line, without its line feed.
using LineSink = std::function<void(std::string_view)>;

// --- text positions -------------------------------------------------------------------

// Byte offset 0, then the offset after each line feed.
std::vector<std::size_t> line_starts(std::string_view text);
// The byte offset of a line (from 1) and column (characters from 0).
std::size_t byte_offset_of(std::string_view text, std::vector<std::size_t> const& starts, std::uint32_t line,
                          std::uint32_t column);
// One line feed per line feed of the slice.
std::string line_only_text(std::string_view slice);
// The path with `.` dropped and `..` taking off the last component, without the disk.
std::filesystem::path normalize_path(std::filesystem::path const& path);

// --- installers ---------------------------------------------------------------------------

std::string installer_ident(std::optional<std::string_view> trait_name, rust_syntax::Node function);

// The declaration of a crate's slot table of `slots` entries, with its leading empty line.
std::string slot_table_text(std::uint64_t slots);

// The file's new text with a slot, dispatch, reader and installer for each candidate,
// `replaced!(name)` rewritten and `macro_rules! replaced` removed; nothing when there
// are no candidates. `slot_counter` is the crate's and keeps advancing.
Result<std::optional<std::string>> write_replacement_installers(std::filesystem::path const& file,
                                                                std::string_view text,
                                                                std::vector<ReplaceCandidate> const& candidates,
                                                                std::uint64_t& slot_counter);

// Replaces a regular file inside `root` with `text`, refusing a path outside the root and
// any link on the way from the root to the file.
Result<void> write_inside_root(std::filesystem::path const& root, std::filesystem::path const& file,
                               std::string const& text);

struct FileText {
    std::filesystem::path path;
    std::string const* text;
};

// Replaces each file as `write_inside_root` does, several at once: every file up to the
// first one the checks refuse is written, and the first failure in list order is
// returned. Files are checked in order before any is written.
Result<void> write_files_inside_root(std::filesystem::path const& root, std::vector<FileText> const& files);

// --- the pass ---------------------------------------------------------------------------

struct ReplacementSummary {
    std::uint64_t slots = 0;
    std::uint64_t files = 0;
    std::uint64_t crates = 0;
    std::set<std::string> paths;
};

// The functions the workspace's crates (the game crate aside) mark replaceable, sorted
// by module path, path text and trait text, each once.
Result<std::vector<MarkedFunction>> collect_marked_functions(std::filesystem::path const& root);

// The module files of the game crate's `game` module.
Result<std::vector<mod_source::WalkedModule>> game_module_file(std::filesystem::path const& source_folder,
                                                               mod_source::CfgGated cfg_gated);
// The module files of a marked crate, from its library file.
Result<std::vector<mod_source::WalkedModule>> marked_crate_modules(std::filesystem::path const& root,
                                                                   std::string_view crate_name);

// Keeps the candidates that some marked function names and sets that function's flag.
void retain_marked_candidates(std::vector<ReplaceCandidate>& candidates, std::vector<MarkedFunction> const& marked,
                              std::vector<bool>& flags);

// Runs the pass over the workspace at `root`, rewriting its files in place.
// `progress` gets "replacement slots: {root file}: total=N, trait_methods=M" per crate
// and, for the game crate, "replacement exclusions (first rule, module-scope
// definitions): {json}".
Result<ReplacementSummary> apply_replace_pass(std::filesystem::path const& root, LineSink const& progress);

}  // namespace varneth::mod_api_gen
