/*
 * Turns a folder hint and a version into a record of where that version's files lie.
 * `find_installation` lists candidate folders, builds records for them with
 * `read_prism_installation` and `standard_layouts`, then ranks the records by which files are on
 * disk. `apply_installation_overrides` takes such a record and puts the user's explicit paths over
 * it. The functions share no state beyond the environment and the file system, so the order in
 * which records are built decides between two equally good ones.
 */
#include "prepare/discovery.hpp"

#include <fmt/format.h>

#include "base/env.hpp"
#include "base/relative_path.hpp"
#include "prepare/files.hpp"
#include "prepare/java.hpp"
#include "prepare/path_checks.hpp"

namespace varneth::prepare {

namespace {

fs::path home() {
    return fs::path(base::env_value("HOME").value_or("."));
}

std::string version_file(std::string_view version, std::string_view extension) {
    return fmt::format("{}{}", version, extension);
}

}  // namespace

fs::path expand_home(std::string_view text) {
    fs::path path(text);
    auto first = path.begin();
    // The whole first component is compared, so `~bob/mc` is left alone. An empty text has no
    // component and comes back as an empty path.
    if (first == path.end() || *first != "~") {
        return path;
    }
    fs::path expanded = home();
    // Goes by component: `~/games/mc` becomes HOME/games, then HOME/games/mc. Appending the rest
    // as "/games/mc" would lose HOME, as `/=` with an absolute path replaces the left side.
    for (auto it = std::next(first); it != path.end(); ++it) {
        expanded /= *it;
    }
    return expanded;
}

fs::path minecraft_dir(std::optional<std::string_view> setting) {
    if (setting && !setting->empty()) {
        return expand_home(*setting);
    }
    if (auto chosen = base::env_value("VARNETH_MINECRAFT_DIR")) {
        return expand_home(*chosen);
    }
    return home() / ".minecraft";
}

namespace {

Installation installation_at(fs::path const& folder, fs::path version_json, fs::path client_jar, char const* runtime) {
    return Installation{.folder = folder,
                        .version_json = folder / version_json,
                        .client_jar = folder / client_jar,
                        .libraries = folder / "libraries",
                        .assets = folder / "assets",
                        .runtime = folder / runtime,
                        .searched = {},
                        .prism = std::nullopt};
}

}  // namespace

// The official record has to stay first, because `find_installation` takes `front()` for its
// not-found answer.
std::vector<Installation> standard_layouts(fs::path const& folder, std::string_view version) {
    auto v = std::string(version);
    return {
        installation_at(folder, fs::path("versions") / v / version_file(v, ".json"),
                        fs::path("versions") / v / version_file(v, ".jar"), "runtime"),
        installation_at(folder, fs::path("configs/json/minecraft") / version_file(v, ".json"),
                        fs::path("libraries/net/minecraft/client") / v / fmt::format("client-{}.jar", v),
                        "runtimes/minecraft"),
    };
}

std::optional<fs::path> first_missing_library(std::vector<LibraryRef> const& libraries,
                                              Installation const& installation) {
    for (auto const& library : libraries) {
        // Passed over before its path is looked at, so an installation without these natives can
        // still count as complete.
        if (is_netty_native(library.name)) {
            continue;
        }
        auto artifact = library_artifact(*library.artifact);
        if (!artifact) {
            return fs::path(library.name);
        }
        // Tested before the path is joined to the libraries folder; one that fails is reported by
        // the library's name, as no place was searched.
        if (!safe_relative_path(artifact->first)) {
            return fs::path(library.name);
        }
        auto located = locate_library(installation.libraries, library.name, artifact->first);
        if (!is_regular(located)) {
            return located;
        }
    }
    return std::nullopt;
}

bool install_lacks_library(std::vector<LibraryRef> const& libraries, Installation const& installation) {
    return first_missing_library(libraries, installation).has_value();
}

// Looks for the two files first, so a folder without them costs no JSON parsing. A JSON that can't
// be read, or whose libraries can't be worked out, makes the record incomplete.
bool is_complete_installation(Installation const& installation) {
    if (!is_regular(installation.version_json) || !is_regular(installation.client_jar)) {
        return false;
    }
    auto json = read_json_file(installation.version_json);
    if (!json) {
        return false;
    }
    auto libraries = platform_libraries(*json);
    return libraries && !install_lacks_library(*libraries, installation);
}

namespace {

// A chosen folder replaces the default places and is not added to them. VARNETH_MINECRAFT_DIR
// counts as a choice too, so setting it also ends the search of the ATLauncher and CurseForge
// folders.
std::vector<SearchedFolder> candidate_folders(std::optional<std::string_view> folder) {
    std::optional<std::string> chosen;
    if (folder && !folder->empty()) {
        chosen = std::string(*folder);
    } else {
        chosen = base::env_value("VARNETH_MINECRAFT_DIR");
    }
    if (chosen) {
        auto c = expand_home(*chosen);
        std::vector<SearchedFolder> candidates = {{"the folder chosen", c}};
        // Climbs from the chosen folder itself to the nearest `instances`:
        // /l/instances/a/minecraft passes `minecraft` and `a`, then adds /l, where the launcher's
        // shared files would be.
        for (auto at = c; !at.empty(); at = at.parent_path()) {
            if (at.filename() == "instances") {
                candidates.push_back({"the launcher above it", at.parent_path()});
                break;
            }
            // The root is its own parent, so without this an absolute path with no `instances` in
            // it would loop forever. A relative path ends by becoming empty.
            if (at == at.parent_path()) {
                break;
            }
        }
        return candidates;
    }
    return default_game_folders(std::nullopt);
}

}  // namespace

std::vector<SearchedFolder> default_game_folders(std::optional<fs::path> const& desktop_data) {
    auto h = home();
    // A search started inside preparation knows no caller's answer: the desktop's data
    // folder is XDG_DATA_HOME there too, or ATLauncher's usual place would be missed
    // on a desktop that moved it. As the launcher's own answer does, a relative value
    // is passed over: it would name a folder below whatever the working folder is.
    auto data = h / ".local/share";
    if (desktop_data) {
        data = *desktop_data;
    } else if (auto variable = base::env_value("XDG_DATA_HOME"); variable && fs::path(*variable).is_absolute()) {
        data = *variable;
    }
    auto flatpak = h / ".var/app/com.atlauncher.ATLauncher/data";
    // This is the search order, and the first entry also gives the folder of the not-found record.
    // Labels are held as `string_view`, so their text has to outlive the records, as literals do.
    return {
        {"the official launcher", minecraft_dir()},
        {"ATLauncher", data / "atlauncher"},
        {"ATLauncher", flatpak / "atlauncher"},
        {"ATLauncher", flatpak},
        {"the CurseForge app", h / "Documents" / "curseforge/minecraft/Install"},
    };
}

// Collects the records of all candidates before ranking them, so a better game in a later folder
// beats a poorer one in an earlier folder. Within one pass the first match wins.
Installation find_installation(std::optional<std::string_view> folder, std::string_view version) {
    auto candidates = candidate_folders(folder);
    std::vector<Installation> records;
    for (auto const& candidate : candidates) {
        // Goes ahead of the fixed layouts of the same folder, so it wins a tie between them.
        if (auto prism = read_prism_installation(candidate.folder, version)) {
            records.push_back(std::move(*prism));
        }
        for (auto& record : standard_layouts(candidate.folder, version)) {
            records.push_back(std::move(record));
        }
    }
    for (auto const& record : records) {
        if (is_complete_installation(record)) {
            return record;
        }
    }
    // A game that lacks a library is still worth returning: the caller gets the paths that do
    // exist, with `searched` left empty.
    for (auto const& record : records) {
        if (is_regular(record.version_json) && is_regular(record.client_jar)) {
            return record;
        }
    }
    for (auto const& record : records) {
        if (is_regular(record.version_json)) {
            return record;
        }
    }
    // `candidate_folders` returns at least one entry, so `front()` is valid, but it has to be read
    // before the list is moved into `searched`.
    auto missing = standard_layouts(candidates.front().folder, version).front();
    missing.searched = std::move(candidates);
    return missing;
}

// The Prism folder is applied first because it replaces the whole record, `searched` included, and
// the single paths then go on top. A Prism folder that gives no record leaves the installation as
// it was.
Installation apply_installation_overrides(Installation installation, InstallationOverrides const& overrides,
                                          std::string_view version) {
    if (!overrides.prism_dir.empty()) {
        if (auto prism = read_prism_installation(expand_home(overrides.prism_dir), version)) {
            installation = std::move(*prism);
        }
    }
    if (!overrides.version_json.empty()) {
        installation.version_json = expand_home(overrides.version_json);
    }
    if (!overrides.client_jar.empty()) {
        installation.client_jar = expand_home(overrides.client_jar);
    }
    if (!overrides.libraries_dir.empty()) {
        installation.libraries = expand_home(overrides.libraries_dir);
    }
    if (!overrides.assets_dir.empty()) {
        installation.assets = expand_home(overrides.assets_dir);
    }
    return installation;
}

// The first match wins, so the caller's order decides between two instances of the same version. A
// folder whose pack file can't be read or has no component array is skipped.
std::optional<fs::path> find_prism_instance(std::vector<fs::path> const& candidates, std::string_view version) {
    for (auto const& candidate : candidates) {
        auto pack = read_json_file(candidate / "mmc-pack.json");
        if (!pack) {
            continue;
        }
        auto const* components = pack->get("components");
        if (components == nullptr || components->as_array() == nullptr) {
            continue;
        }
        for (auto const& component : *components->as_array()) {
            auto const* uid = component.get("uid");
            auto const* component_version = component.get("version");
            // Each pointer is tested before it is read, as a component may lack a key or hold
            // another type. Versions are compared as text, so 1.21 does not match 1.21.1.
            if (uid && uid->as_str() && *uid->as_str() == "net.minecraft" && component_version &&
                component_version->as_str() && *component_version->as_str() == version) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

namespace {

struct PrismFolders {
    fs::path launcher;
    std::optional<fs::path> instance;
};

// Tests `start` and then its parents, five folders at most. From data/a/b the third test reaches
// data; from data/a/b/c/d/e the fifth ends at data/a and nothing is found.
std::optional<PrismFolders> recognise_prism(fs::path const& start) {
    auto at = start;
    for (int tested = 0; tested < 5; ++tested) {
        // Tested before the marks of a data folder, or an instance with an `instances` folder of
        // its own would be taken for the launcher.
        if (is_regular(at / "mmc-pack.json")) {
            for (auto up = at; up.has_relative_path(); up = up.parent_path()) {
                if (up.filename() == "instances") {
                    return PrismFolders{up.parent_path(), at};
                }
            }
            if (!at.has_relative_path() || at.parent_path() == at) {
                return std::nullopt;
            }
            // With no `instances` above, the direct parent is taken as the launcher's folder:
            // loose/inst gives loose.
            return PrismFolders{at.parent_path(), at};
        }
        if (is_folder(at / "instances") || is_regular(at / "prismlauncher.cfg") || is_folder(at / "meta/net.minecraft")) {
            return PrismFolders{at, std::nullopt};
        }
        if (!at.has_relative_path() || at.parent_path() == at) {
            return std::nullopt;
        }
        at = at.parent_path();
    }
    return std::nullopt;
}

std::optional<fs::path> first_regular(std::vector<fs::path> const& candidates) {
    for (auto const& candidate : candidates) {
        if (is_regular(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Installation> read_prism_installation(fs::path const& folder, std::string_view version) {
    auto found = recognise_prism(folder);
    if (!found) {
        return std::nullopt;
    }
    auto const& data = found->launcher;
    // Both are required, since the record takes its libraries and assets from here even when an
    // instance is found.
    if (!is_folder(data / "libraries") || !is_folder(data / "assets")) {
        return std::nullopt;
    }
    auto instance = found->instance;
    // An instance met on the climb is kept; the search by version is for a start that led to the
    // data folder. Children come sorted, so the pick does not depend on directory order. Finding
    // none is no failure, as the launcher's own folders are still tried.
    if (!instance) {
        std::vector<fs::path> packs;
        for (auto const& entry : java::sorted_children(data / "instances")) {
            if (is_regular(entry / "mmc-pack.json")) {
                packs.push_back(entry);
            }
        }
        instance = find_prism_instance(packs, version);
    }
    auto v = std::string(version);
    auto json_name = version_file(v, ".json");
    auto jar_name = version_file(v, ".jar");
    std::vector<fs::path> json_candidates;
    // Earlier entries win, so the instance's own files go ahead of the shared ones. The `meta`
    // folder is tried in two shapes: 1.21/1.21.json, then 1.21.json directly.
    if (instance) {
        json_candidates.push_back(*instance / "minecraft/versions" / v / json_name);
        json_candidates.push_back(*instance / ".minecraft/versions" / v / json_name);
        json_candidates.push_back(*instance / "versions" / v / json_name);
    }
    json_candidates.push_back(data / "versions" / v / json_name);
    json_candidates.push_back(data / "meta/net.minecraft" / v / json_name);
    json_candidates.push_back(data / "meta/net.minecraft" / json_name);
    auto version_json = first_regular(json_candidates);
    if (!version_json) {
        return std::nullopt;
    }
    auto json = read_json_file(*version_json);
    if (!json) {
        return std::nullopt;
    }
    std::vector<fs::path> jar_candidates;
    auto const* main_jar = json->get("mainJar");
    auto const* main_name = main_jar == nullptr ? nullptr : main_jar->get("name");
    // The main jar the JSON names is the first choice. A coordinate that gives no path adds no
    // candidate, and the fixed places below are tried.
    if (main_name && main_name->as_str()) {
        if (auto path = maven_path(*main_name->as_str())) {
            jar_candidates.push_back(data / "libraries" / *path);
        }
    }
    jar_candidates.push_back(data / "libraries/com/mojang/minecraft" / v / fmt::format("minecraft-{}-client.jar", v));
    jar_candidates.push_back(data / "versions" / v / jar_name);
    if (instance) {
        jar_candidates.push_back(*instance / "minecraft/versions" / v / jar_name);
        jar_candidates.push_back(*instance / ".minecraft/versions" / v / jar_name);
    }
    auto client_jar = first_regular(jar_candidates);
    if (!client_jar) {
        return std::nullopt;
    }
    // `&&` binds tighter than `?:`, so `*instance` is read only when there is one.
    fs::path game_folder = instance && is_folder(*instance / "minecraft") ? *instance / "minecraft" : data;
    return Installation{.folder = game_folder,
                        .version_json = *version_json,
                        .client_jar = *client_jar,
                        .libraries = data / "libraries",
                        .assets = data / "assets",
                        .runtime = data / "java",
                        .searched = {},
                        .prism = PrismOrigin{data, instance}};
}

std::string missing_game_message(Installation const& installation, std::string_view version) {
    auto text = fmt::format(
        "Varneth does not download the game: play {0} once in the launcher you play Minecraft Java Edition with so "
        "it downloads the game's files, then rerun. Varneth reads the official launcher's folder, ATLauncher's and "
        "the CurseForge app's; for Prism Launcher or MultiMC, pass --prism-dir with its folder; for the Modrinth App "
        "or GDLauncher, prepare from the Varneth launcher, which finds their files. If your launcher keeps them in "
        "another folder, pass --minecraft-dir or set VARNETH_MINECRAFT_DIR, or name the files with --version-json, "
        "--client-jar, --libraries-dir and --assets-dir.",
        version);
    // Without searched folders the text ends after the advice. Each folder starts a new line, so
    // no line break follows the last.
    if (!installation.searched.empty()) {
        text += fmt::format(" Varneth looked for {} in:", version);
        for (auto const& searched : installation.searched) {
            text += fmt::format("\n  {} ({})", searched.folder.string(), searched.label);
        }
    }
    return text;
}

}  // namespace varneth::prepare
