// Finding the exact Minecraft: Java Edition client jar a Varneth version was made for
// among the user's own files, and the small link helpers that gather what was found.
// Guarantees: a jar counts only when its SHA-1 is the pinned one; paths from another
// launcher's records are checked before they are joined; removing a path never follows
// a link and never removes a folder with content.
// Thread rule: any thread; calls block on the file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::java {

namespace fs = std::filesystem;

struct FoundClient {
    // The folder that holds the jar (the searched folder or one of its base folders).
    fs::path folder;
    fs::path client_jar;
    // versions/<V>/<V>.json of that folder when its SHA-1 is one of the pin's.
    std::optional<fs::path> version_json;
    bool operator==(FoundClient const&) const = default;
};

// The repository path of "group:artifact:version[:classifier][@extension]"; nothing
// for another shape, an empty part, a ".." part or a part holding "/" or "\".
std::optional<std::string> maven_library_path(std::string_view coordinate);

// The pinned client jar in `folder` or its meta, data, datastore or cache/minecraft
// folders: "the folder doesn't exist", "{file} is not the {version} release Varneth was
// made for", "{file} is here but not the game itself: play {version} once in that
// launcher to download it", "no Minecraft {version} client jar".
Result<FoundClient> find_pinned_client(fs::path const& folder, downloads::MinecraftPin const& pin);

// `find_pinned_client`, then, with a pinned game folder and a version JSON, the check
// that the folder's libraries are complete: "its libraries are incomplete: {file} is
// missing", the first missing library kept in `first_problem` when that is empty.
Result<FoundClient> check_client_folder(fs::path const& folder, downloads::MinecraftPin const& pin,
                                        std::optional<fs::path> const& pinned_game, std::optional<fs::path>& first_problem);

// Removes a file or link, else an empty folder; nothing there is no failure.
// "{path}: {error}".
Result<void> remove_path_entry(fs::path const& path);

// Puts a symbolic link to `target` at `link`: "{link} → {target}: {error}".
Result<void> replace_with_symlink(fs::path const& target, fs::path const& link);

struct ClientSearchAttempt {
    fs::path folder;
    std::string reason;
    bool operator==(ClientSearchAttempt const&) const = default;
};

struct ClientNotFound {
    std::vector<ClientSearchAttempt> attempts;
    // The first missing library any folder had.
    std::optional<fs::path> first_problem;
};

struct LauncherFolder {
    std::string label;
    fs::path folder;
};

// Searches the chosen folder, its ancestors (and the folder holding an "instances"
// folder above it, else a ".dawn" folder), then the other launchers' folders, and
// returns the game folder to use: the found folder itself when it has the standard
// layout, else `link_folder` with the version file (copied, or fetched from
// `metadata_host` by its pinned digest), a link to the jar and links to the found
// folder's libraries and assets.
Result<std::variant<fs::path, ClientNotFound>> link_minecraft_files(
    fs::path const& chosen, downloads::MinecraftPin const& pin, std::vector<LauncherFolder> const& others,
    fs::path const& link_folder, std::optional<fs::path> const& pinned_game, std::string const& metadata_host,
    downloads::FetchFn const& fetch, downloads::LineFn const& progress);

}  // namespace varneth::java
