/*
 * Joins two sources for one world: the entries of its `datapacks` folder and the names its
 * `datapacks.json` turns off. list_datapacks checks the world's name and folder, clears abandoned
 * staging entries, reads the names and marks each against the set from disabled_datapacks. A bad
 * world is an error, while an unusable switch file leaves the packs on.
 */
#include "game/datapacks/datapacks.hpp"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "base/staging.hpp"

namespace varneth::datapacks {

namespace fs = std::filesystem;

std::set<std::string> disabled_datapacks(fs::path const& world_folder) {
    std::set<std::string> names;
    auto text = base::read_file_if_exists(world_folder / "datapacks.json", base::k_record_file_limit);
    // The read can fail, or succeed and find no file; both turn nothing off.
    if (!text || !*text) {
        return names;
    }
    // With exceptions off, malformed text gives a discarded value, which the object check below
    // rejects.
    auto value = nlohmann::json::parse(**text, nullptr, false);
    if (!value.is_object()) {
        return names;
    }
    auto disabled = value.find("disabled");
    if (disabled == value.end() || !disabled->is_array()) {
        return names;
    }
    for (auto const& name : *disabled) {
        if (name.is_string()) {
            names.insert(name.get<std::string>());
        }
    }
    return names;
}

Result<std::vector<DatapackEntry>> list_datapacks(fs::path const& instance_home, std::string const& world) {
    auto parsed = base::RelativePath::parse(world);
    // The name is joined to a path below, so "../A" or "A/b" must not get through.
    if (!parsed || parsed->text() != world || world.empty() || world.find('/') != std::string::npos) {
        return fail("\"{}\" is not a world folder name", world);
    }
    auto world_folder = instance_home / "saves" / world;
    struct stat info;
    if (::stat(world_folder.c_str(), &info) != 0) {
        return fail(base::path_error(world_folder, errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return fail(base::path_error(world_folder, ENOTDIR));
    }
    auto folder = world_folder / "datapacks";
    // A pack still being copied in is no pack yet; one a process that is gone left
    // half-copied goes.
    base::remove_stale_staging(folder);
    auto names = base::utf8_entry_names(folder);
    if (!names) {
        if (names.error() == ENOENT) {
            return std::vector<DatapackEntry>();
        }
        return fail(base::path_error(folder, names.error()));
    }
    auto disabled = disabled_datapacks(world_folder);
    std::vector<DatapackEntry> entries;
    for (auto const& name : *names) {
        if (base::is_staging_name(name)) continue;
        // A FIFO, a socket or a device is no pack the game could load, whatever its name.
        if (struct stat entry {}; ::stat((folder / name).c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) &&
                                  !S_ISDIR(entry.st_mode)) {
            // stat follows links, so a link to a pack stays listed, as does an entry whose stat
            // fails.
            continue;
        }
        // The match is on the whole entry name: disabling "b.zip" leaves a folder "b" on.
        entries.push_back({name, folder / name, !disabled.contains(name)});
    }
    std::sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
    return entries;
}

}  // namespace varneth::datapacks
