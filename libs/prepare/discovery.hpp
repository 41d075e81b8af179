// Finding the user's own copy of one game version in the folders other launchers keep
// (the official launcher, ATLauncher, the CurseForge app, Prism Launcher and MultiMC).
// The game is never downloaded: when nothing fits, the record says where we looked and
// `missing_game_message` tells the user what to do.
// Thread rule: any thread; reads the environment (HOME, VARNETH_MINECRAFT_DIR,
// XDG_DATA_HOME) and the file system afresh on every call. A caller that knows the
// desktop's data folder (the launcher's data-location answer) passes it in instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/libraries.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

struct SearchedFolder {
    std::string_view label;
    fs::path folder;
    bool operator==(SearchedFolder const&) const = default;
};

struct PrismOrigin {
    fs::path launcher{};
    std::optional<fs::path> instance{};
};

// One game folder's files for one version; nothing in it is tested when it is built.
struct Installation {
    fs::path folder{};
    fs::path version_json{};
    fs::path client_jar{};
    fs::path libraries{};
    fs::path assets{};
    fs::path runtime{};  // where that launcher keeps its Java runtimes
    // Filled only in the record returned when no folder holds the version.
    std::vector<SearchedFolder> searched{};
    std::optional<PrismOrigin> prism{};
};

// The user's explicit choices (--prism-dir, --version-json, ...); empty means not given.
struct InstallationOverrides {
    std::string prism_dir{};
    std::string version_json{};
    std::string client_jar{};
    std::string libraries_dir{};
    std::string assets_dir{};
};

// A leading "~" component becomes HOME ("." when unset); "~user" stays as written.
fs::path expand_home(std::string_view text);
// The setting, else VARNETH_MINECRAFT_DIR, else HOME/.minecraft.
fs::path minecraft_dir(std::optional<std::string_view> setting = std::nullopt);

// The official launcher's and ATLauncher's records of folder F, in that order.
std::vector<Installation> standard_layouts(fs::path const& folder, std::string_view version);

// The game folders of the launchers searched when no folder is chosen, in search
// order: the official launcher's (VARNETH_MINECRAFT_DIR, else HOME/.minecraft),
// ATLauncher's three places and the CurseForge app's. ATLauncher's first place is in
// `desktop_data`, the desktop's data folder as the caller knows it (the launcher passes
// `data_location::desktop_data_folder()`); when it is not given, XDG_DATA_HOME when it
// is an absolute path, else HOME/.local/share.
std::vector<SearchedFolder> default_game_folders(std::optional<fs::path> const& desktop_data);

// Never fails: when nothing fits, the official record of the first candidate with
// `searched` filled. With no folder chosen, `default_game_folders` without a desktop
// data folder.
Installation find_installation(std::optional<std::string_view> folder, std::string_view version);
Installation apply_installation_overrides(Installation installation, InstallationOverrides const& overrides,
                                          std::string_view version);
bool is_complete_installation(Installation const& installation);
bool install_lacks_library(std::vector<LibraryRef> const& libraries, Installation const& installation);
// The first library the installation lacks: where it was looked for, or the library's
// name when its path can't be used.
std::optional<fs::path> first_missing_library(std::vector<LibraryRef> const& libraries,
                                              Installation const& installation);

// A Prism Launcher or MultiMC data folder or instance at or up to four levels above
// `folder`, read for `version`; nothing when it is none or lacks the version's files.
std::optional<Installation> read_prism_installation(fs::path const& folder, std::string_view version);
std::optional<fs::path> find_prism_instance(std::vector<fs::path> const& candidates, std::string_view version);

// The advice for a game that was not found, with the searched folders listed.
std::string missing_game_message(Installation const& installation, std::string_view version);

}  // namespace varneth::prepare
