/*
 * Turns the records that other launchers keep on disk into OtherInstance entries. A search starts
 * from the launcher folders under the user's home and data folders. Each existing one goes through
 * find_instances_in_folder, which reads the official profiles and then tries the per-launcher
 * readers on the folder itself or on its sub-folders. A reader recognises an instance by a file of
 * its own launcher and gives nothing when that file is missing or unusable, so the next reader can
 * try. No state is kept between calls.
 */
#include "game/instances/other_launchers.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "services/data_location/paths.hpp"
#include "base/env.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"

namespace varneth::instances {

namespace {

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool is_folder(fs::path const& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A folder that can't be opened gives an empty list, so callers may pass places that don't exist.
std::vector<fs::path> sub_folders(fs::path const& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(folder, error)) {
        if (is_folder(entry.path())) folders.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting keeps the results the same from run to run
    // and decides which name instances_folder meets first.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The source's own instances folder, whatever the case of its name ("instances",
// "Instances", "INSTANCES"); the first in name order when several differ only in case.
std::optional<fs::path> instances_folder(fs::path const& folder) {
    for (auto const& sub : sub_folders(folder)) {
        if (base::equal_ignoring_ascii_case(sub.filename().string(), "instances")) return sub;
    }
    return std::nullopt;
}

// A missing file, broken JSON and JSON whose top level is no object all give nothing, so the
// readers can look up keys without checking the type again.
std::optional<nlohmann::ordered_json> read_json(fs::path const& path) {
    auto text = base::read_whole_file(path);
    if (!text) return std::nullopt;
    auto json = base::parse_json(*text);
    if (!json || !json->is_object()) return std::nullopt;
    return std::move(*json);
}

// A missing key, a value that is no string and an empty string all count as absent, which lets
// callers put their fallback in value_or.
std::optional<std::string> text_at(nlohmann::ordered_json const& object, char const* key) {
    auto found = object.find(key);
    // The order of the tests matters: get_ref throws on a value that is no string, so is_string
    // has to come first.
    if (found == object.end() || !found->is_string() || found->get_ref<std::string const&>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Prism Launcher and MultiMC: instance.cfg ("name=...") and mmc-pack.json (components).
std::optional<OtherInstance> multimc_instance(fs::path const& folder, std::string const& launcher) {
    // instance.cfg alone decides whether this is such an instance. mmc-pack.json only adds
    // versions, and without it the instance is still returned.
    auto config = base::read_whole_file(folder / "instance.cfg");
    if (!config) return std::nullopt;
    OtherInstance found{.name = folder.filename().string(), .game = folder / ".minecraft", .launcher = launcher};
    // The plain "minecraft" folder is taken only when ".minecraft" is absent; with neither there,
    // the path stays at ".minecraft".
    if (!is_folder(found.game) && is_folder(folder / "minecraft")) found.game = folder / "minecraft";
    std::size_t start = 0;
    while (start < config->size()) {
        auto end = config->find('\n', start);
        // A last line without a newline ends at the end of the text; start then becomes size + 1
        // and the loop stops.
        if (end == std::string::npos) end = config->size();
        auto line = std::string_view(*config).substr(start, end - start);
        // The key must open the line, so a longer key that merely ends in "name=" doesn't match.
        // When several lines match, the last one wins.
        if (line.starts_with("name=")) found.name = std::string(base::trim_white_space(line.substr(5)));
        start = end + 1;
    }
    if (auto pack = read_json(folder / "mmc-pack.json")) {
        auto components = pack->find("components");
        if (components != pack->end() && components->is_array()) {
            for (auto const& component : *components) {
                if (!component.is_object()) continue;
                auto uid = text_at(component, "uid").value_or("");
                auto version = text_at(component, "version");
                if (uid == "net.minecraft") found.minecraft = version;
                // Maps a component's uid to the loader name used in OtherInstance. The uid must
                // match exactly, so other components in the list are passed over.
                static const std::pair<char const*, char const*> k_loaders[] = {
                    {"net.fabricmc.fabric-loader", "fabric"}, {"org.quiltmc.quilt-loader", "quilt"},
                    {"net.minecraftforge", "forge"}, {"net.neoforged", "neoforge"}};
                for (auto const& [loader_uid, name] : k_loaders) {
                    if (uid == loader_uid) found.loader = std::pair{std::string(name), version.value_or("")};
                }
            }
        }
    }
    return found;
}

// The Minecraft version is the record's top-level "id", while the name and the loader sit in its
// "launcher" object. Without that object the folder's name stays and no loader is set.
std::optional<OtherInstance> atlauncher_instance(fs::path const& folder) {
    auto record = read_json(folder / "instance.json");
    if (!record) return std::nullopt;
    OtherInstance found{.name = folder.filename().string(), .game = folder, .launcher = "ATLauncher"};
    found.minecraft = text_at(*record, "id");
    auto launcher = record->find("launcher");
    if (launcher != record->end() && launcher->is_object()) {
        if (auto name = text_at(*launcher, "name")) found.name = *name;
        auto loader = launcher->find("loaderVersion");
        if (loader != launcher->end() && loader->is_object()) {
            if (auto type = text_at(*loader, "type")) {
                found.loader = std::pair{base::ascii_lower(*type), text_at(*loader, "version").value_or("")};
            }
        }
    }
    return found;
}

std::optional<OtherInstance> curseforge_instance(fs::path const& folder) {
    auto record = read_json(folder / "minecraftinstance.json");
    if (!record) return std::nullopt;
    OtherInstance found{.name = text_at(*record, "name").value_or(folder.filename().string()),
                        .game = folder,
                        .minecraft = text_at(*record, "gameVersion"),
                        .launcher = "CurseForge"};
    auto loader = record->find("baseModLoader");
    if (loader != record->end() && loader->is_object()) {
        // "forge-47.2.0", "fabric-0.15.0-1.20.1": the loader's name, then its version.
        if (auto name = text_at(*loader, "name")) {
            // Only the first dash parts name from version: "forge-47.2.0" gives "forge" and
            // "47.2.0". A name without a dash leaves the loader unset.
            auto dash = name->find('-');
            if (dash != std::string::npos) {
                auto version = name->substr(dash + 1);
                auto kind = base::ascii_lower(name->substr(0, dash));
                // Fabric and Quilt names may end in the Minecraft version, which is cut off:
                // "fabric-0.15.0-1.20.1" leaves "0.15.0-1.20.1" after the first dash, then
                // "0.15.0". Other loaders keep everything after the first dash, since a further
                // dash may belong to their version.
                if ((kind == "fabric" || kind == "quilt") && version.find('-') != std::string::npos) {
                    version = version.substr(0, version.find('-'));
                }
                found.loader = std::pair{kind, version};
            }
        }
    }
    return found;
}

std::optional<OtherInstance> modrinth_instance(fs::path const& folder) {
    auto record = read_json(folder / "profile.json");
    if (!record) return std::nullopt;
    OtherInstance found{.name = folder.filename().string(), .game = folder, .launcher = "Modrinth App"};
    auto metadata = record->find("metadata");
    // The fields may sit under "metadata" or at the top level. Both branches are lvalues, so this
    // refers into record without a copy, and record must outlive it.
    auto const& fields = metadata != record->end() && metadata->is_object() ? *metadata : *record;
    if (auto name = text_at(fields, "name")) found.name = *name;
    found.minecraft = text_at(fields, "game_version");
    // "vanilla" stands for no loader, so the field stays empty rather than naming one.
    if (auto loader = text_at(fields, "loader"); loader && *loader != "vanilla") {
        found.loader = std::pair{base::ascii_lower(*loader), text_at(fields, "loader_version").value_or("")};
    }
    return found;
}

// The official launcher's profiles; those without a game folder of their own share it.
std::vector<OtherInstance> official_instances(fs::path const& folder) {
    std::vector<OtherInstance> found;
    auto record = read_json(folder / "launcher_profiles.json");
    if (!record) return found;
    auto profiles = record->find("profiles");
    if (profiles == record->end() || !profiles->is_object()) return found;
    // The profile's key stands in for its name when the profile has none, so an entry can still be
    // told apart.
    for (auto const& [key, profile] : profiles->items()) {
        if (!profile.is_object()) continue;
        OtherInstance entry{.name = text_at(profile, "name").value_or(key), .game = folder,
                            .launcher = "Minecraft Launcher"};
        auto version = text_at(profile, "lastVersionId");
        // These two ids follow whatever is newest and name no fixed version, so minecraft stays
        // empty for them.
        if (version && *version != "latest-release" && *version != "latest-snapshot") entry.minecraft = version;
        if (auto game = text_at(profile, "gameDir")) {
            entry.game = *game;
        } else {
            // Without "gameDir" the profile plays in the launcher's own folder, which entry.game
            // already holds, together with the other profiles that set none.
            entry.shared = true;
        }
        found.push_back(std::move(entry));
    }
    return found;
}

// The first reader that accepts the folder wins, so a folder holding several launchers' files
// gives one entry, not several.
std::optional<OtherInstance> one_instance(fs::path const& folder, std::string const& multimc_name) {
    if (auto found = multimc_instance(folder, multimc_name)) return found;
    if (auto found = atlauncher_instance(folder)) return found;
    if (auto found = curseforge_instance(folder)) return found;
    if (auto found = modrinth_instance(folder)) return found;
    return std::nullopt;
}

// Prism Launcher keeps "prismlauncher.cfg" in its own folder; MultiMC's layout is the
// same otherwise. The folder given may be that folder, its instances or one instance.
std::string multimc_name_for(fs::path const& folder) {
    // These cover the three kinds of folder: for "PrismLauncher/instances/Foo" the file is found
    // at the third place, two levels up.
    for (auto const& place : {folder, folder.parent_path(), folder.parent_path().parent_path()}) {
        std::error_code error;
        if (fs::exists(place / "prismlauncher.cfg", error)) return "Prism Launcher";
    }
    // Without the file, the path's own text decides; the match is case-sensitive and may fall
    // anywhere in the path.
    return folder.string().find("PrismLauncher") != std::string::npos ? "Prism Launcher" : "MultiMC";
}

}  // namespace

std::optional<UserFolders> user_folders() {
    auto home = base::home_folder();
    if (!home) return std::nullopt;
    // The configuration folder falls back to ".config" in the home folder when none is given.
    return UserFolders{*home, data_location::user_data_folder(), data_location::user_config_folder().value_or(*home / ".config")};
}

std::vector<fs::path> launcher_search_folders(UserFolders const& folders) {
    // Flatpak gives each app its own data folder under ~/.var/app, so a launcher installed that
    // way keeps its files apart from a normal install.
    auto flatpak = [&](char const* app, char const* name) { return folders.home / ".var/app" / app / "data" / name; };
    return {
        folders.home / ".minecraft",
        folders.data / "PrismLauncher",
        flatpak("org.prismlauncher.PrismLauncher", "PrismLauncher"),
        folders.data / "multimc",
        folders.home / "MultiMC",
        folders.data / "ATLauncher",
        flatpak("com.atlauncher.ATLauncher", "ATLauncher"),
        folders.data / "ModrinthApp",
        folders.data / "com.modrinth.theseus",
        folders.home / "curseforge" / "minecraft",
    };
}

std::vector<OtherInstance> find_instances_in_folder(fs::path const& folder) {
    std::vector<OtherInstance> found = official_instances(folder);
    // Worked out once from the folder given, then used for the sub-folders too, so instances found
    // together carry the same launcher name.
    auto multimc_name = multimc_name_for(folder);
    // A folder that is itself an instance ends the search, so its own sub-folders are not tried as
    // instances.
    if (auto single = one_instance(folder, multimc_name)) {
        found.push_back(std::move(*single));
        return found;
    }
    std::vector<fs::path> places;
    if (auto inside = instances_folder(folder)) places.push_back(std::move(*inside));
    places.push_back(folder / "profiles");
    places.push_back(folder);
    for (auto const& inside : places) {
        for (auto const& sub : sub_folders(inside)) {
            if (auto entry = one_instance(sub, multimc_name)) found.push_back(std::move(*entry));
        }
        // The later places are tried only while nothing has been found; the folder itself comes
        // last, for when it is a plain folder of instances.
        if (!found.empty()) break;
    }
    return found;
}

std::vector<OtherInstance> find_importable_instances(UserFolders const& folders) {
    std::vector<OtherInstance> found;
    for (auto const& folder : launcher_search_folders(folders)) {
        // Launchers that aren't installed are passed over here, before any of their records is
        // looked for.
        if (!is_folder(folder)) continue;
        auto entries = find_instances_in_folder(folder);
        found.insert(found.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    return found;
}

}  // namespace varneth::instances
