/*
 * Finds the asset groups a prepared client folder lacks, copies each from the first source folder
 * that has it, and writes the data bundle where there is none. prepare_version_data gathers the
 * source folders for complete_version_groups, which tries copy_resource_group for every missing
 * group, source by source. When the number of missing groups has gone down, the existing bundle is
 * removed, because bundle_upkeep leaves a folder alone as long as a bundle is there. Writing the
 * new one is a separate step, started through write_missing_bundle or bundle_upkeep.
 */
#include "game/versions/prepared_groups.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "base/env.hpp"
#include "game_files/prepared_files.hpp"
#include "prepare/assets.hpp"
#include "prepare/discovery.hpp"
#include "prepare/pool.hpp"
#include "prepare/research_lock.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::versions {

namespace fs = std::filesystem;

namespace {

// The keys have to match those prepare::missing_client_assets gives, as a key without a row here
// is dropped from the result. The order of the rows doesn't set the order of the result.
constexpr ResourceGroup k_groups[] = {
    {"Programmer Art and High Contrast", "packs"},
    {"The title panorama", "panorama"},
    {"The Unifont glyphs", "fonts"},
    {"The languages", "languages"},
    {"The sounds", "sounds"},
};

// Each group's own import from the preparation, by the same keys.
struct GroupImport {
    std::string_view key;
    Result<fs::path> (*import)(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                               prepare::LogCallback const& log);
};

// A key without a row here goes to prepare::import_asset_group instead, see copy_resource_group.
constexpr GroupImport k_group_imports[] = {
    {"packs", prepare::import_packs},         {"panorama", prepare::import_panorama},
    {"fonts", prepare::import_fonts},         {"languages", prepare::import_languages},
    {"sounds", prepare::import_sounds},
};

// Held through a whole completion, copying included, so no two completions write into client
// folders at the same time.
std::mutex repaired_versions_mutex;
// The version folders whose completion has started in this run: each is completed at
// most once, also when it failed. Guarded by repaired_versions_mutex.
std::vector<fs::path> repaired_versions;

// The error code overload keeps a missing or unreadable path from throwing; it reads as no folder.
bool is_folder(fs::path const& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

void print_line(std::string const& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

// An empty list means either that nothing is missing or that the folder isn't prepared; callers
// stop in both cases.
std::vector<ResourceGroup> missing_client_groups(fs::path const& client_folder) {
    std::error_code error;
    if (!fs::exists(client_folder / "varneth-resources.json", error)) {
        return {};
    }
    std::vector<ResourceGroup> missing;
    for (auto const& [key, description] : prepare::missing_client_assets(client_folder)) {
        (void)description;
        // The init capture hands the lambda a plain reference, since some compilers refuse to
        // capture a structured binding by name.
        auto row = std::find_if(std::begin(k_groups), std::end(k_groups),
                                [&wanted = key](auto const& g) { return g.key == wanted; });
        if (row != std::end(k_groups)) missing.push_back(*row);
    }
    return missing;
}

// Tells apart a folder that doesn't have the game, where the next one is worth a try without a
// word, and a real failure, which comes back as text. Exceptions from the import pass through, so
// callers have to catch them.
GroupCopy copy_resource_group(fs::path const& version_folder, fs::path const& source, std::string_view key) {
    auto lock = prepare::read_research_lock(version_folder);
    if (!lock) {
        return lock.error();
    }
    auto installation = prepare::find_installation(source.string(), lock->version);
    if (!installation.searched.empty()) {
        return GroupNotInFolder{};
    }
    auto entry = std::find_if(std::begin(k_group_imports), std::end(k_group_imports),
                              [&](GroupImport const& g) { return g.key == key; });
    auto copied = entry != std::end(k_group_imports)
                      ? entry->import(version_folder, source.string(), print_line)
                      : prepare::import_asset_group(key, version_folder, std::nullopt, source.string(), {}, print_line);
    if (copied) {
        return GroupCopied{};
    }
    // The import reports a missing index only as text, so the case is recognised by how the
    // message starts. Changing that wording in the import would turn "not in this folder" into a
    // failure that gets printed.
    if (copied.error().starts_with("Missing " + (installation.assets / "indexes").string())) {
        return GroupNotInFolder{};
    }
    return copied.error();
}

std::vector<fs::path> group_source_folders(std::optional<fs::path> const& setting, fs::path const& data_folder) {
    std::vector<fs::path> candidates;
    if (setting) {
        candidates.push_back(*setting);
    }
    candidates.push_back(prepare::minecraft_dir());
    candidates.push_back(data_folder / "linked-minecraft");
    candidates.push_back(data_folder / "minecraft");
    // Other launchers' game folders come last, and only where the home folder is known.
    if (base::env_value("HOME")) {
        for (auto const& other : prepare::default_game_folders(data_location::xdg_data_home())) {
            candidates.push_back(other.folder);
        }
    }
    std::vector<fs::path> sources;
    // The first of two equal paths stays, which keeps the order of preference. Paths are compared
    // as written: a link and the folder it points at both stay in the list.
    for (auto& candidate : candidates) {
        if (is_folder(candidate) && std::find(sources.begin(), sources.end(), candidate) == sources.end()) {
            sources.push_back(std::move(candidate));
        }
    }
    return sources;
}

void complete_version_groups(fs::path const& versions_folder, std::string_view name,
                             std::vector<fs::path> const& sources) {
    fs::path version_folder = versions_folder / std::string(name);
    fs::path client = client_resources_dir(version_folder);
    // Checked without the mutex first, so a complete version doesn't wait for another one's
    // copying. The check is repeated under the mutex because another thread may have filled the
    // gaps in between.
    if (missing_client_groups(client).empty()) {
        return;
    }
    std::lock_guard lock(repaired_versions_mutex);
    auto missing = missing_client_groups(client);
    if (missing.empty() ||
        std::find(repaired_versions.begin(), repaired_versions.end(), version_folder) != repaired_versions.end()) {
        return;
    }
    // Entered before the first copy, so the attempt counts however the loop below ends.
    repaired_versions.push_back(version_folder);
    for (auto const& group : missing) {
        std::optional<std::string> first_failure;
        bool copied = false;
        for (auto const& source : sources) {
            GroupCopy outcome;
            try {
                outcome = copy_resource_group(version_folder, source, group.key);
            } catch (...) {
                // An exception counts as this source's failure, and the next source still gets its
                // turn.
                outcome = std::string("the copy stopped unexpectedly");
            }
            if (std::holds_alternative<GroupCopied>(outcome)) {
                copied = true;
                break;
            }
            // Keeps the first failure text only. If one source lacks the game, the second fails
            // with "A" and the third with "B", the printed line gives "A".
            if (auto const* failure = std::get_if<std::string>(&outcome); failure != nullptr && !first_failure) {
                first_failure = *failure;
            }
        }
        if (!copied) {
            print_line(fmt::format("{}: {} not added: {}", name, group.label,
                                   first_failure.value_or("no Minecraft folder found")));
        }
    }
    // Measured on disk rather than by counting successes: 5 groups missing before and 3 after
    // removes the bundle, 5 and 5 keeps it. Removing a bundle that isn't there is no error and
    // prints nothing.
    if (missing_client_groups(client).size() < missing.size()) {
        std::error_code error;
        fs::remove(client / core::k_bundle_name, error);
        if (error) {
            print_line(fmt::format("{}: not removed: {}", (client / core::k_bundle_name).string(), error.message()));
        }
    }
}

// The parent of the versions folder serves as the data folder, so "linked-minecraft" and
// "minecraft" are looked for beside the versions.
void prepare_version_data(std::string_view name, std::optional<fs::path> const& minecraft_setting) {
    auto versions = versions_dir();
    complete_version_groups(versions, name, group_source_folders(minecraft_setting, versions.parent_path()));
}

void bundle_upkeep(fs::path const& client_folder) {
    std::error_code error;
    if (!client_resources_ready(client_folder) || fs::exists(client_folder / core::k_bundle_name, error)) {
        return;
    }
    auto processors = prepare::pool::available_processors();
    // At most 8 workers: 16 processors give 8, 4 give 4, and an unknown count gives 1.
    std::size_t workers = processors ? std::min<std::size_t>(*processors, 8) : 1;
    auto written = core::write_prepared_bundle(client_folder, workers);
    if (!written) {
        print_line(fmt::format("{}: not written: {}", client_folder.string(), written.error()));
    }
}

void write_missing_bundle(fs::path const& client_folder, std::string_view name) {
    // Catches the failure to start a thread, which std::thread reports by throwing; write errors
    // are printed by bundle_upkeep on the new thread. The folder is captured by value because the
    // thread can outlive the caller's path.
    try {
        // Detached: upkeep nobody waits for. The bundle is only a faster way to read data
        // already prepared; a write cut short by the process's end leaves a temporary
        // the next write removes, and that write starts again.
        std::thread([client_folder] {
            // Thread names hold 15 characters.
            pthread_setname_np(pthread_self(), "Prepared data f");
            bundle_upkeep(client_folder);
        }).detach();
    } catch (std::system_error const& failure) {
        print_line(fmt::format("{}: the data file was not written: {}", name, failure.code().message()));
    }
}

}  // namespace varneth::versions
