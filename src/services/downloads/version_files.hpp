// Puts on disk what one pinned Minecraft: Java Edition version needs from Mojang: the
// version file, the client jar, the libraries and natives that apply to the system,
// the logging configuration, the asset index and the asset objects ("the sounds").
// Guarantees: the client, libraries, natives and logging configuration are required;
// the sounds are best effort (a failure there is reported as "The sounds could not all
// be downloaded: {error}" and the call succeeds, telling that not every file is in
// place), except that a cancellation always fails the call. Every path taken from the version file or the asset index is checked
// before it is joined under the game folder.
// Thread rule: blocks the calling plain thread; the report callback runs on it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "services/downloads/context.hpp"
#include "services/downloads/jobs.hpp"
#include "services/downloads/version_pin.hpp"

namespace varneth::downloads {

// Where the version file and the asset objects come from.
struct VersionHosts {
    std::string metadata;
    std::string resources;
};

// Mojang's hosts, from the endpoint table.
VersionHosts mojang_hosts();

// True when every file, the sounds too, is in place: only then may the caller mark the
// version complete, so that a later run fetches what is still missing.
Result<bool> download_version_files(downloads::MinecraftPin const& pin, fs::path const& game_folder,
                                    std::string const& os_name, downloads::FetchFn const& fetch,
                                    std::atomic<bool> const& cancel, downloads::LineFn const& report);

// Whether a library of the version file is fetched, given the OS name. Empty: the
// library's rules read for the OS name alone (neither processor nor launch features).
using LibraryRule = std::function<bool(nlohmann::ordered_json const& library, std::string const& os_name)>;

// The same on a given context (a fresh progress scope is taken from it) and hosts; the
// launch road passes its own rule so that exactly what its class path names is fetched.
Result<bool> download_version_files_with(DownloadContext const& context, VersionHosts const& hosts,
                                         downloads::MinecraftPin const& pin, fs::path const& game_folder,
                                         std::string const& os_name, downloads::FetchFn const& fetch,
                                         std::atomic<bool> const& cancel, downloads::LineFn const& report,
                                         LibraryRule const& library_rule = {});

// The JSON value a file holds; "{path}: {reason}".
Result<nlohmann::ordered_json> read_json_file(fs::path const& path);

// The asset objects an index lists, one per distinct hash, sorted by hash.
Result<std::vector<Artifact>> asset_object_downloads(fs::path const& index_path, fs::path const& game_folder,
                                                     std::string const& resources_host);

}  // namespace varneth::downloads
