/*
 * Removes installed versions, either one by name or the surplus left after an install, and moves
 * the selection when the version it named is gone. Each removal goes through `remove_version`,
 * which takes the instances lock, checks that the version is installed, unused and not running,
 * and hands its folder to `remove_version_folder`. The two prunings only choose names. They depend
 * on the installed list being ordered newest first within a kind, and what they learned earlier
 * may be stale, so `remove_version` checks again under the lock.
 */
#include "game/install/version_pruning.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "game/versions/installed_versions.hpp"
#include "services/data_location/paths.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/version_tags.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/store.hpp"
#include "game/instances/versions.hpp"
#include "game/versions/version_removal.hpp"
#include "mod_package/holder/run_root.hpp"
#include "game/leases/cleanup_hook.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::install {

namespace fs = std::filesystem;

namespace {


// `Other` is what pruning must leave alone: Nightlies installed by hand, native builds, and names
// that follow no known pattern.
enum class PruneKind { Release, AutomaticNightly, Other };

// A Nightly's name isn't enough, because the `.auto-installed` marker must be there too. A Nightly
// without it falls through to `Other` and doesn't count towards the number kept.
PruneKind prune_kind(std::string_view name) {
    if (versions::is_release_tag(name)) {
        return PruneKind::Release;
    }
    if (versions::nightly_date(name) && versions::has_auto_installed_marker(name)) {
        return PruneKind::AutomaticNightly;
    }
    return PruneKind::Other;
}

bool contains(std::span<std::string const> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every version an instance plays or follows, or the failure to tell.
Result<std::vector<std::string>> versions_in_use(std::span<std::string const> installed,
                                                 settings::Settings const& settings) {
    // A failure is passed on and not turned into an empty list, since an empty list would mean
    // that no version is in use and everything could go.
    auto users = TRY(instances::collect_instance_versions(installed, settings));
    std::vector<std::string> versions;
    for (auto& [version, user] : users) {
        versions.push_back(std::move(version));
    }
    return versions;
}

// The removal's words for a failure to open the data folder's run records.
std::string root_error_text(fs::path const& folder, mod_package::holder::RecordError const& error) {
    using Kind = mod_package::holder::RecordError::Kind;
    switch (error.kind) {
        case Kind::Locked:
            return "A native build or cache cleanup is running. Try again when it finishes.";
        case Kind::BadPath:
            return fmt::format("{} is a link; Varneth doesn't follow links here.", error.path);
        case Kind::UnsupportedFileSystem:
            return fmt::format("{} is on a file system or of a kind Varneth doesn't support.", folder.string());
        case Kind::Io:
            // Only this kind needs the system's error number, so it leaves the switch for the
            // sentence below.
            break;
    }
    return fmt::format("Could not access {}: {}", folder.string(), base::system_error_text(error.error_number));
}

}  // namespace

std::optional<std::string> process_command_lines() {
    // `-ww` lifts the width limit, so a version's path late in a long command line isn't cut off.
    // `args=` with nothing after the sign leaves out the header line.
    auto listed = base::run_capture({.program = "ps",
                                     .args = {"-A", "-ww", "-o", "args="},
                                     .stdin_ = base::Stdio::Null});
    if (!listed || !listed->status.succeeded()) {
        return std::nullopt;
    }
    return std::move(listed->stdout_text);
}

bool is_version_running(std::optional<std::string> const& listing, std::string_view name) {
    if (!listing) {
        // Not knowing counts as running, so a failed `ps` can hold up a removal but never allow
        // one.
        return true;
    }
    // The closing slash keeps one version from matching a longer name: "v0.2.10/" isn't found in
    // "versions/v0.2.101/home". The name is also searched without its folder, which catches a
    // process that reached the version by another path.
    auto folder_needle = versions::version_dir(name).string() + "/";
    auto name_needle = std::string(name) + "/";
    return listing->find(folder_needle) != std::string::npos || listing->find(name_needle) != std::string::npos;
}

bool is_version_running(std::string_view name) {
    return is_version_running(process_command_lines(), name);
}

Result<void> remove_version_folder(fs::path const& version_folder, std::span<std::string const> installed,
                                   std::string_view name) {
    auto data = data_location::launcher_home();
    // The data folder is looked at without following a link. An error is told in the removal's own
    // words, while an empty answer means that it isn't a folder.
    auto entry = mod_package::holder::entry_metadata_no_follow(data, mod_package::holder::EntryWanted::Folder);
    if (!entry) {
        return fail(root_error_text(data, entry.error()));
    }
    if (!*entry) {
        return fail("The launcher's data folder {} is not a folder.", data.string());
    }
    auto canonical = base::canonical_path(data);
    if (!canonical) {
        return fail("Could not access {}: {}", data.string(), base::system_error_text(canonical.error()));
    }
    fs::path folder = version_folder;
    // This compares the paths as text only. For data folder `/a/data` and version folder
    // `/a/data/versions/v1` it gives `versions/v1`. A folder outside begins with "..", and an
    // empty result means that no relation was found, so that is tested before the first part is
    // read.
    auto relative = version_folder.lexically_relative(data);
    bool inside = !relative.empty() && *relative.begin() != "..";
    // The data folder itself is no link by now, but a folder above it may be. If `/a` leads to
    // `/b`, then `/a/data/versions/v1` becomes `/b/data/versions/v1`, which lies under the root
    // opened below.
    if (inside && *canonical != data) {
        folder = *canonical / relative;
    }
    auto root = mod_package::holder::open_run_root(*canonical);
    if (!root) {
        return fail(root_error_text(*canonical, root.error()));
    }
    // The removal takes the publication gate exclusively itself: an install in progress
    // (which holds it shared) refuses the removal at once, and no install starts
    // publishing while the folder goes.
    return versions::remove_installed_version_tree(*root, folder, installed, name);
}

Result<void> remove_version(std::string_view name) {
    auto roots = data_location::current_roots();
    // The lock comes before the checks and is held until the return. Otherwise an instance could
    // be given this version between the check of its users and the removal.
    auto lock = TRY(instances::lock_instances(roots.launcher));
    // This form reports a list that can't be read; the failure must not look like "not installed".
    auto installed = TRY(versions::try_installed_versions());
    if (!contains(installed, name)) {
        return fail("{} is not installed.", name);
    }
    if (auto user = TRY(instances::instances_using_version(installed, name))) {
        return fail(i18n::tr_with("In use by {names}. Pick another version for it first.", {{"names", *user}}));
    }
    if (is_version_running(name)) {
        return fail("{} is running. Quit it first.", name);
    }
    TRY(remove_version_folder(versions::version_dir(name), installed, name));
    // The remembered readiness described a folder that is now gone, so it is dropped once the
    // removal has succeeded.
    versions::forget_prepared_status();
    return {};
}

Result<void> remove_version_and_reselect(std::string_view name) {
    // A refused removal returns here, with the settings untouched. The instances lock is released
    // again by the time this returns, so it isn't held together with the settings lock taken
    // below.
    TRY(remove_version(name));
    // The removal may have left caches nothing uses any more.
    leases::start_storage_cleanup();
    // Held from the read to the save, so a change made by another process in between isn't
    // overwritten.
    auto lock = TRY(settings::lock_settings());
    auto settings = TRY(settings::read_settings_file());
    bool chosen = (settings.selected && *settings.selected == name) ||
                  (settings.following && *settings.following == name);
    if (!chosen) {
        return {};
    }
    // The list is read afresh, so the removed version can't be chosen again. With nothing left the
    // default is empty, and saving it clears both settings.
    auto next = versions::default_version_tag(versions::FollowNightlies::Yes, versions::installed_versions(), std::nullopt);
    settings.selected = next;
    settings.following = next;
    return settings::save_settings(settings);
}

void report_to_standard_error(std::string const& line) {
    fmt::print(stderr, "{}\n", line);
    std::fflush(stderr);
}

std::vector<std::string> prune_versions_after_install(std::string_view kept, PruneReport const& report) {
    auto settings = settings::load_settings();
    if (!settings::prunes_old_versions(settings)) {
        return {};
    }
    auto installed = versions::installed_versions();
    auto used = versions_in_use(installed, settings);
    if (!used) {
        report(fmt::format("Could not check instance versions before pruning: {}", used.error()));
        return {};
    }
    // The version just installed may not be played by any instance yet, so it is added by hand to
    // keep it from being pruned.
    used->emplace_back(kept);
    auto keep = settings::kept_versions(settings);

    std::vector<std::string> candidates;
    std::uint64_t releases = 0;
    std::uint64_t nightlies = 0;
    for (auto const& name : installed) {
        auto kind = prune_kind(name);
        if (kind == PruneKind::Other) {
            continue;
        }
        // A version in use still counts towards the number kept.
        auto& counter = kind == PruneKind::Release ? releases : nightlies;
        // The count goes up before the use is looked at, so versions in use take places too. With
        // two kept, v0.2.103, v0.2.102 and v0.2.101 count 1, 2 and 3, and only the last can go.
        if (++counter <= keep || contains(*used, name)) {
            continue;
        }
        candidates.push_back(name);
    }

    std::vector<std::string> removed;
    for (auto const& name : candidates) {
        // These two checks are made here so that the report can say why a version stays.
        // `remove_version` would refuse it as well, but that would read as a failed removal.
        if (versions::native_build_using(versions::versions_dir(), installed, name)) {
            report(fmt::format("Keeping old version {}: a native build uses its resources.", name));
        } else if (is_version_running(name)) {
            report(fmt::format("Keeping old version {}: the game is running from it.", name));
        } else if (auto done = remove_version(name); done) {
            report(fmt::format("Removed old version {}.", name));
            removed.push_back(name);
        } else {
            report(fmt::format("Could not remove old version {}: {}", name, done.error()));
        }
    }
    return removed;
}

void prune_superseded_nightlies(std::string_view tag) {
    auto installed = versions::installed_versions();
    auto settings = settings::load_settings();
    auto used = versions_in_use(installed, settings);
    if (!used) {
        return;
    }
    auto at = std::find(installed.begin(), installed.end(), tag);
    // Without the tag there is no place in the list to start from, and stepping past the end would
    // be undefined.
    if (at == installed.end()) {
        return;
    }
    // Starting behind the tag leaves newer Nightlies alone, since they are listed before it.
    // Releases and Nightlies installed by hand further down are passed over by their kind.
    for (auto name = std::next(at); name != installed.end(); ++name) {
        if (prune_kind(*name) == PruneKind::AutomaticNightly && !contains(*used, *name)) {
            // This pruning is silent: a Nightly it can't remove stays installed, and the
            // pruning after the install gets another chance at it.
            best_effort(remove_version(*name));
        }
    }
}

}  // namespace varneth::install
