/*
 * Lists the mod packages of a game folder, reads the mods a native build recorded, and tells
 * whether the two agree. Both sides end up as ModRef lists: one comes from opening the packages on
 * disk, the other from the build's JSON record, and the comparisons match them by id, version and,
 * where both have one, digest. Folder listings pass through one sorting helper, so scans and
 * stamps don't depend on the order the file system gives. Nothing is kept between calls; what
 * can't be read is left out or gives an empty result instead of an error.
 */
#include "content/native_projects/build_mods.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "game/versions/installed_versions.hpp"
#include "mod_package/files/package_files.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/native/native_crates.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

// The folder's entries by file name; whatever can't be listed is left out, since these
// lists only show what is there.
std::vector<fs::path> folder_entries(fs::path const& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // Advancing with an error code keeps a failing listing from throwing; the loop then ends and
    // the entries gathered so far are still returned.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        entries.push_back(it->path());
    }
    std::ranges::sort(entries, [](fs::path const& a, fs::path const& b) {
        return a.filename().native() < b.filename().native();
    });
    return entries;
}

// The tuple holds references, so it must not outlive the ModRef it was made from. A missing digest
// sorts before any digest.
auto ref_key(ModRef const& ref) {
    return std::tie(ref.id, ref.version, ref.sha256);
}

// Sorting has to come first because std::unique drops only equal neighbours. It compares whole
// refs, so a mod listed with and without a digest stays as two entries.
std::vector<ModRef> sorted_distinct(std::span<ModRef const> refs) {
    std::vector<ModRef> list(refs.begin(), refs.end());
    std::ranges::stable_sort(list, [](ModRef const& a, ModRef const& b) { return ref_key(a) < ref_key(b); });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// This can't serve for sorting or for dropping repeats: a ref without a digest matches both "ff"
// and "ee", which don't match each other.
bool same_mod(ModRef const& a, ModRef const& b) {
    return a.id == b.id && a.version == b.version && (!a.sha256 || !b.sha256 || *a.sha256 == *b.sha256);
}

}  // namespace

std::vector<fs::path> mods_folder_entries(fs::path const& home) {
    return folder_entries(home / "varneth-mods");
}

std::vector<fs::path> native_mods_folder(fs::path const& home, std::span<std::string_view const> extensions) {
    std::vector<fs::path> kept;
    for (auto& entry : folder_entries(home / "varneth-native-mods")) {
        auto const name = entry.filename().string();
        // The last dot decides, so "c.vmod.bak" has the extension "bak" and a name without a dot
        // has none. The comparison is case-sensitive: "d.VMOD" is not a "vmod".
        auto dot = name.rfind('.');
        if (dot == std::string::npos) {
            continue;
        }
        std::string_view extension = std::string_view(name).substr(dot + 1);
        if (std::ranges::find(extensions, extension) != extensions.end()) {
            kept.push_back(std::move(entry));
        }
    }
    return kept;
}

std::vector<fs::path> native_mod_packages(fs::path const& home) {
    static constexpr std::array<std::string_view, 2> k_package_extensions{"vmod", "vnmod"};
    return native_mods_folder(home, k_package_extensions);
}

std::vector<ModRef> scan_instance_mods(fs::path const& game_folder) {
    static constexpr std::array<std::string_view, 1> k_vmod{"vmod"};
    auto switched_on = mod_package::files::selected_mod_keys(game_folder).enabled;
    std::vector<ModRef> mods;
    for (auto const& path : native_mods_folder(game_folder, k_vmod)) {
        std::error_code error;
        // A folder named like a package is skipped, and so is an entry whose type can't be read.
        if (!fs::is_regular_file(path, error)) {
            continue;
        }
        auto opened = mod_package::files::open_package_file(path);
        if (opened) {
            auto const& manifest = opened->package.manifest;
            if (switched_on.contains(manifest.id)) {
                mods.push_back({manifest.id, manifest.version, mod_package::files::package_content_digest(opened->files)});
            }
            // A package that opened is settled here even when it is switched off; going on would
            // list it by its file name below.
            continue;
        }
        // This has to come before the fallbacks, or a damaged native package would be listed under
        // its file name.
        if (mod_package::native::package_has_native_code(path)) {
            continue;
        }
        if (auto inject = mod_package::files::legacy_inject_mod_id(path)) {
            if (switched_on.contains(*inject)) {
                mods.push_back({*inject, "", std::nullopt});
            }
            continue;
        }
        // There is no mod id to look up among the switched-on ones, so the file is listed without
        // asking.
        mods.push_back({base::utf8_lossy(path.filename().native()), "", std::nullopt});
    }
    return mods;
}

namespace {

// A size or time that can't be read is written as "-", so a missing file still leaves a line and
// the stamp changes once the file appears.
void append_file_state(std::string& stamp, fs::path const& path) {
    std::error_code error;
    stamp += '\n';
    stamp += path.native();
    auto size = fs::file_size(path, error);
    stamp += error ? std::string(" -") : " " + std::to_string(size);
    auto written = fs::last_write_time(path, error);
    stamp += error ? std::string(" -") : " " + std::to_string(written.time_since_epoch().count());
}

// The whole extension is replaced: "a.vmod" gives "a.origin.json", and so does "a.vnmod". The path
// is taken by value, so the caller's stays as it was.
fs::path origin_beside(fs::path path) {
    return path.replace_extension("origin.json");
}

}  // namespace

std::string instance_mods_stamp(fs::path const& game_folder, std::optional<std::string> const& version) {
    // The "=" keeps a version apart from no version at all: a version named "-" would give "=-",
    // none gives "-".
    std::string stamp = game_folder.native() + "\n" + (version ? "=" + *version : std::string("-")) + "\n";
    if (auto listed = base::read_whole_file(game_folder / "varneth-mods.txt")) {
        stamp += *listed;
    }
    for (auto const& package : native_mod_packages(game_folder)) {
        append_file_state(stamp, package);
        append_file_state(stamp, origin_beside(package));
    }
    for (auto const& entry : mods_folder_entries(game_folder)) {
        append_file_state(stamp, entry);
        append_file_state(stamp, origin_beside(entry));
    }
    append_file_state(stamp, game_folder / "mod-browser.json");
    return stamp;
}

std::optional<nlohmann::ordered_json> read_native_build_json(std::string_view version) {
    // The name is checked before the disk is touched, so a native-mods.json in another version's
    // folder is ignored.
    if (!version.starts_with("native-")) {
        return std::nullopt;
    }
    auto text = base::read_whole_file(versions::version_dir(version) / "native-mods.json");
    if (!text) {
        return std::nullopt;
    }
    auto json = base::parse_json(*text);
    if (!json) {
        return std::nullopt;
    }
    return std::move(*json);
}

bool native_build_is_optimized(std::string_view version) {
    auto record = read_native_build_json(version);
    if (!record || !record->is_object()) {
        return false;
    }
    auto profile = record->find("profile");
    if (profile == record->end()) {
        return false;
    }
    if (profile->is_string()) {
        return profile->get_ref<std::string const&>() == "optimized";
    }
    // The size check turns down objects with further keys, such as {"optimized":null,"x":1}.
    return profile->is_object() && profile->size() == 1 && profile->contains("optimized") &&
           (*profile)["optimized"].is_null();
}

std::optional<std::vector<ModRef>> native_build_mods(std::string_view version) {
    auto record = read_native_build_json(version);
    if (!record) {
        return std::nullopt;
    }
    std::vector<ModRef> mods;
    if (!record->is_object()) {
        return mods;
    }
    // Mods the build left out count as its mods too, so they still match the instance's and don't
    // by themselves make the comparison say Differ.
    for (auto key : {"mods", "left_out"}) {
        auto list = record->find(key);
        if (list == record->end() || !list->is_array()) {
            continue;
        }
        for (auto const& element : *list) {
            if (auto ref = native_mods::built_mod_ref(element)) {
                mods.push_back(std::move(*ref));
            }
        }
    }
    return mods;
}

ModsComparison compare_mod_refs(std::span<ModRef const> current,
                                std::optional<std::vector<ModRef>> const& build) {
    // This is asked first, so an instance without mods gives NoMods even when there is no build
    // either.
    if (current.empty()) {
        return ModsComparison::NoMods;
    }
    if (!build) {
        return ModsComparison::NoBuild;
    }
    auto ours = sorted_distinct(current);
    auto theirs = sorted_distinct(*build);
    if (ours.size() != theirs.size()) {
        return ModsComparison::Differ;
    }
    // Both lists are in the same order by now, so comparing them place by place is enough.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (!same_mod(ours[i], theirs[i])) {
            return ModsComparison::Differ;
        }
    }
    return ModsComparison::Same;
}

std::vector<std::string> mods_missing_from(std::span<ModRef const> mods, std::span<ModRef const> build) {
    std::vector<std::string> missing;
    for (auto const& mod : mods) {
        // One mod of the build may match several of `mods`; order and repeats of `mods` are kept.
        if (std::ranges::none_of(build, [&](ModRef const& built) { return same_mod(mod, built); })) missing.push_back(mod.id);
    }
    return missing;
}

}  // namespace varneth::native_projects
