// The four module lists that game source files pull in from the build's output folder
// with `include!`, put in place of their include lines, so the source reads as a whole
// tree without a build. Module paths in the lists are made relative to the file that
// holds the include line.
// Thread rule: plain functions; reads the file system on the caller's thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::mod_api_gen {

// The text with each top-level include line of a module list (alone on its line, a
// CR LF ending included) replaced whole by the list; the text unchanged when it holds
// none of the four lines.
Result<std::string> write_game_module_lists(std::filesystem::path const& path, std::string_view text);

// The expanded text as a tree; "{path}: {message}" when it does not parse.
Result<rust_syntax::SharedFile> parse_game_source_file(std::filesystem::path const& path, std::string text);

// Rewrites every module file of the game crate's `game` module under `root` whose text
// the lists change, only regular files inside the root and never through a link.
Result<void> expand_game_module_files(std::filesystem::path const& root);

namespace detail {
enum class ModuleList { Game, NativeHooks, LanActions, GameHost };
// The list text for one include line, before its paths are made relative.
Result<std::string> module_list_text(ModuleList list, std::filesystem::path const& path);
// Makes the `path` values of the list's `mod` items relative to the folder of `path`.
Result<std::string> relative_module_paths(std::filesystem::path const& path, std::string_view list);
}  // namespace detail

}  // namespace varneth::mod_api_gen
