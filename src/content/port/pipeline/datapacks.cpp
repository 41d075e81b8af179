/*
 * Makes the new-world folder match the inventory rows whose jar holds only data. Folders of packs
 * no longer picked go first, then each picked pack is written afresh: copied as it is for the 26.3
 * family, or passed through the worldgen upgrade for 26.2. One row test decides both what to keep
 * and what to install, so the two passes agree. A pack that fails leaves its error in the result
 * map, which is saved at the end and can be read back for later reports.
 */
#include "content/port/pipeline/datapacks.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/core.h>

#include <algorithm>
#include <set>

#include "base/files.hpp"
#include "base/tree_removal.hpp"
#include "port_pack/data_pack.hpp"
#include "port_pack/worldgen/data_pack_upgrade.hpp"

namespace varneth::port::pipeline {

namespace {

namespace fs = std::filesystem;
using port_pack::DataPackResult;
using port_pack::Record;
using port_pack::load_data_pack_results;
using port_pack::read_data_pack;
using port_pack::version_matches;
using port_pack::write_data_pack_results;
using downloads::Progress;

// A dangling symbolic link counts as present, because lstat looks at the link itself; any lstat
// failure reads as absent.
bool exists_no_follow(fs::path const& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

Result<void> remove_if_present(fs::path const& path) {
    if (!exists_no_follow(path)) {
        return {};
    }
    return base::remove_tree_at(AT_FDCWD, path.string(), path);
}

}  // namespace

// "a..b" passes, as dots are allowed within a name, while "a/b" fails at the slash.
bool is_plain_folder_name(std::string_view key) {
    if (key.empty() || key == "." || key == "..") {
        return false;
    }
    return std::ranges::all_of(key, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

bool is_new_world_data_pack(Record const& row, std::string_view minecraft) {
    if (!version_matches(minecraft, "26.2") && !version_matches(minecraft, "26.3")) {
        return false;
    }
    // The jar and info must both be there: the install step dereferences them without asking
    // again.
    if (row.mod_class != "content" || row.tier != "data" || !row.jar || !row.info) {
        return false;
    }
    auto const& census = row.info->census;
    return census.classes == 0 && census.pack_mcmeta && census.data_files > 0;
}

fs::path new_world_datapacks_dir(fs::path const& folder) {
    return folder / "home" / "new-world-datapacks";
}

Result<void> write_pack_file(std::string const& name, std::string_view bytes, fs::path const& destination) {
    fs::path relative(name);
    // A rooted name must be refused, because joining an absolute path would replace the
    // destination instead of extending it.
    bool plain = !name.empty() && !relative.has_root_path();
    for (auto const& part : relative) {
        // A trailing slash yields an empty last part, so "data/" is refused; "a/../b" is refused
        // too, although it would stay inside.
        plain = plain && part != "." && part != ".." && !part.empty();
    }
    if (!plain) {
        return fail("{}: leaves {}", name, destination.string());
    }
    auto path = destination / relative;
    TRY(base::create_folders(path.parent_path()));
    auto written =
        base::write_file_atomic(path, bytes, {.sync_file = base::SyncFile::No, .sync_folder = base::SyncFolder::No});
    if (!written) {
        return fail("{}", written.error());
    }
    return {};
}

Result<void> write_file_tree(std::map<std::string, std::string> const& files, fs::path const& destination) {
    // Stops at the first failure and leaves the files already written, so the caller has to clear
    // the destination.
    for (auto const& [name, bytes] : files) {
        TRY(write_pack_file(name, bytes, destination));
    }
    return {};
}

Result<void> copy_data_pack(fs::path const& jar, fs::path const& destination) {
    if (exists_no_follow(destination)) {
        return fail("{} already exists", destination.string());
    }
    // The jar is read whole before anything is written, so an unreadable one creates no folder.
    auto files = TRY(read_data_pack(jar));
    return write_file_tree(files, destination);
}

Result<std::vector<std::string>> upgrade_data_pack(fs::path const& jar, fs::path const& destination) {
    if (exists_no_follow(destination)) {
        return fail("{} already exists", destination.string());
    }
    auto files = TRY(read_data_pack(jar));
    // Each file is written as the upgrade makes it, so its output is never held whole;
    // after the first failure nothing more is written.
    Result<void> written = {};
    auto report = port_pack::worldgen::upgrade_data_pack(files, [&](std::string const& name, std::string bytes) {
        if (written) written = write_pack_file(name, bytes, destination);
    });
    // The callback can't stop the upgrade, only skip its writes, so the kept error is looked at
    // once the upgrade has returned.
    TRY(std::move(written));
    return port_pack::worldgen::upgrade_notes(report);
}

Result<std::uint64_t> run_data_pack_step(fs::path const& port, std::span<Record const> rows,
                                         std::string_view minecraft, Progress const& progress) {
    std::set<std::string> keep;
    for (auto const& row : rows) {
        if (is_new_world_data_pack(row, minecraft)) keep.insert(row.key);
    }
    auto folder = new_world_datapacks_dir(port);
    // A folder that can't be listed, as before the first install, simply has nothing stale to
    // remove.
    if (auto names = base::utf8_entry_names(folder)) {
        for (auto const& name : *names) {
            if (!keep.contains(name)) {
                TRY(base::remove_tree_at(AT_FDCWD, (folder / name).string(), folder / name));
            }
        }
    }
    std::map<std::string, DataPackResult> results;
    for (auto const& row : rows) {
        if (!is_new_world_data_pack(row, minecraft)) {
            continue;
        }
        DataPackResult result;
        auto const& census = row.info->census;
        result.assets = census.languages + census.textures > 0;
        // The lambda bounds the early returns: a failed TRY inside ends this pack's install, not
        // the whole step.
        auto installed = [&]() -> Result<void> {
            // Must come before the removals below, since the key is joined into the paths they
            // delete.
            if (!is_plain_folder_name(row.key)) {
                return fail("{} is not a plain folder name", row.key);
            }
            TRY(remove_if_present(port / "mods" / row.key));
            auto destination = folder / row.key;
            TRY(remove_if_present(destination));
            Result<void> made = {};
            if (version_matches(minecraft, "26.2")) {
                auto notes = upgrade_data_pack(*row.jar, destination);
                if (notes) {
                    result.notes = std::move(*notes);
                } else {
                    made = fail("{}", notes.error());
                }
            } else {
                made = copy_data_pack(*row.jar, destination);
            }
            // A half-written pack may already have its pack.mcmeta and would then be counted as
            // installed, so it is cleared; the install's own error is the one reported.
            if (!made) {
                best_effort(remove_if_present(destination));
            }
            return made;
        }();
        if (installed) {
            progress(fmt::format("{}: data pack for new worlds ({} notes)", row.key, result.notes.size()));
        } else {
            result.error = installed.error();
            progress(fmt::format("{}: {}", row.key, result.error));
        }
        // Rows sharing a key share one folder and one entry, so the last of them stands and is
        // counted once.
        results[row.key] = std::move(result);
    }
    TRY(write_data_pack_results(port / "datapacks.json", results));
    return static_cast<std::uint64_t>(
        std::ranges::count_if(results, [](auto const& entry) { return entry.second.error.empty(); }));
}

std::map<std::string, DataPackResult> load_datapacks_json(fs::path const& port) {
    auto results = load_data_pack_results(port / "datapacks.json");
    return results ? std::move(*results) : std::map<std::string, DataPackResult>{};
}

std::uint64_t count_new_world_datapacks(fs::path const& folder) {
    auto dir = new_world_datapacks_dir(folder);
    auto names = base::utf8_entry_names(dir);
    if (!names) {
        return 0;
    }
    // Counts what is on disk, not what datapacks.json says, so it works for a folder without that
    // record.
    return static_cast<std::uint64_t>(std::ranges::count_if(*names, [&](std::string const& name) {
        return base::is_regular_file_at(dir / name / "pack.mcmeta");
    }));
}

}  // namespace varneth::port::pipeline
