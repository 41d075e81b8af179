// What a data move asks of the rest of the launcher: whether anything still runs on the
// data, which folders of the launcher and game data the copy may leave out because they
// are made again, and the rewriting of the recorded paths that point into the old roots.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "services/data_location/roots.hpp"

namespace varneth::relocation {

namespace fs = std::filesystem;
using data_location::Roots;

// Refuses while a dedicated server is set to run in the background, or while the process
// list (`ps -A -o comm=,args=`) shows a process whose arguments name a path inside one of
// the roots. Writes nothing.
Result<void> check_nothing_running(Roots const& roots);
// One line of that list, trimmed and cut at its first white-space character into the
// command name and everything after that one character; none for a line of one word.
std::optional<std::pair<std::string_view, std::string_view>> split_process_line(std::string_view line);

// The shared game files of `linked-minecraft` that the launcher-data copy leaves out:
// its `libraries` and `assets` and each version's jar, when it is a real folder.
std::vector<fs::path> linked_game_copy_skips(fs::path const& launcher);

// Rewrites the folder paths recorded in the staged `servers.json`, `settings.json` and
// `instances.json` from the old roots to the target roots. Only those values change; every
// other member and the order of members stay.
Result<void> relocate_record_paths(Roots const& staged, Roots const& old_roots, Roots const& target);

}  // namespace varneth::relocation
