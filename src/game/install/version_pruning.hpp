// Removing installed versions: one on request (the command line's `remove`, the
// window's removal) and old ones by themselves after an install. A version is never
// removed while an instance plays or follows it, while a process runs from its folder,
// or while a native build rests on it; the pruning after an install keeps a number of
// the newest releases and of the newest Nightlies that came in by themselves, and
// leaves every other version alone.
//
// Guarantees: a removal holds `instances.lock` for its whole run (so it is serialised
// with every change of `instances.json`, in this process and others) and the data
// folder's publication gate exclusively while the folder goes (so it never meets an
// install or a clean-up). The folder is removed through a handle of the data folder
// without following any link. Nothing is changed before every check has passed. A
// version whose use can't be checked (`ps` can't run) counts as running.
// Pruning never fails its caller: each problem becomes one line on standard error.
// Thread rule: any thread; every call blocks its caller (the removal waits for
// `instances.lock`, never for the publication gate).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::settings {
struct Settings;
}

namespace varneth::install {

// True when any process's command line (`ps -A -ww -o args=`) holds the version's
// folder followed by "/", or the name followed by "/"; also true when `ps` can't be
// run or fails.
bool is_version_running(std::string_view name);
// The same check in two steps, so that one listing answers for many versions: the
// command lines of every process, or nothing when `ps` can't be run or fails; then
// whether a listing names the version (no listing counts as running).
std::optional<std::string> process_command_lines();
bool is_version_running(std::optional<std::string> const& listing, std::string_view name);

// Removes the version folder through the data folder's handle, holding the publication
// gate exclusively. The data folder must be a folder, not a link; a version folder
// given under it is taken under its canonical path. Refused without waiting while an
// install or clean-up holds the gate, and when a native build among `installed` rests
// on the version.
Result<void> remove_version_folder(std::filesystem::path const& version_folder,
                                   std::span<std::string const> installed, std::string_view name);

// Removes an installed version, in this order of refusals: "{name} is not installed."
// (before any instance is read), "In use by {names}. Pick another version for it
// first." (translated), "{name} is running. Quit it first.", then those of
// `remove_version_folder`.
Result<void> remove_version(std::string_view name);

// `remove_version`, then, when the settings select or follow the removed version, both
// move to the default of what stays installed (following Nightlies), or are cleared
// when nothing stays. The version stays removed when the settings can't be read or
// saved; that failure is the result.
Result<void> remove_version_and_reselect(std::string_view name);

// One line of the pruning's report.
using PruneReport = std::function<void(std::string const& line)>;

// Prints the line and a newline on standard error.
void report_to_standard_error(std::string const& line);

// After `kept` was installed: with pruning on, removes every release and every
// automatically installed Nightly past the newest `settings::kept_versions` of its
// kind that no instance uses (`kept` counts as used), keeping those a native build
// rests on or a process runs from, and says so for each. Gives the removed names.
std::vector<std::string> prune_versions_after_install(std::string_view kept,
                                                      PruneReport const& report = report_to_standard_error);

// After the automatic Nightly `tag` was installed: removes, silently, the automatically
// installed Nightlies listed after it that no instance uses.
void prune_superseded_nightlies(std::string_view tag);

}  // namespace varneth::install
