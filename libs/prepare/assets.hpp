// The game files a Varneth client needs that are not in the client jar (sounds, the
// title panorama, the Unifont glyphs, the built-in packs, the languages), taken from
// the asset store of the user's own installation: the version's asset index and the
// objects it names by SHA-1. Nothing is downloaded; every object is checked against
// the index before it lands in the prepared client folder. Also the marker-file check
// of which of those groups a prepared folder still lacks.
// Thread rule: an `AssetCopy` is used from one thread at a time; the checks of a
// prepared folder are free functions for any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "prepare/discovery.hpp"
#include "prepare/files.hpp"
#include "prepare/pyjson.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

// The state of one preparation's asset copies.
struct AssetCopy {
    // The installation's assets folder, holding "indexes" and "objects".
    fs::path assets;
    // The prepared client folder receiving "assets" and "asset-index.json".
    fs::path client_dir;
    // The index's "objects" members as read.
    pyjson::Object objects;
    // Destinations known, during this preparation, to hold their pinned bytes.
    std::set<fs::path> placed;
};

using AssetFilter = bool (*)(std::string_view key);

// Copies the selected objects to client_dir/assets/{name}, each checked against its
// SHA-1; nothing is put in place unless every selected object passed. Logs "{label}
// assets ready: N files, X.Y MB"; the client folder.
Result<fs::path> copy_asset_objects(AssetCopy& copy, AssetFilter filter, std::string_view label,
                                    std::vector<std::string_view> const& required, LogCallback const& log);

bool is_sound_asset(std::string_view key);
bool is_panorama_asset(std::string_view key);
bool is_font_asset(std::string_view key);
bool is_pack_asset(std::string_view key);
bool is_language_asset(std::string_view key);

// Opens the asset store of the version `root` pins; the client folder defaults to
// root/.local/varneth-client/{version}. Writes the index there as "asset-index.json".
Result<AssetCopy> open_asset_copy(fs::path const& root, std::optional<fs::path> const& client_dir,
                                  std::optional<std::string> const& minecraft_dir,
                                  InstallationOverrides const& overrides, LogCallback const& log);

// True when the client jar's `resource` (assets/...) is a panorama, font, language or
// pack.mcmeta file already placed with its pinned digest; it is then remembered.
Result<bool> asset_already_placed(AssetCopy& copy, std::string_view resource);

// One group by name ("sounds", "panorama", "fonts", "packs", "languages") under the
// client folder's preparation lock; "no assets called {name}".
Result<fs::path> import_asset_group(std::string_view name, fs::path const& root,
                                    std::optional<fs::path> const& client_dir,
                                    std::optional<std::string> const& minecraft_dir,
                                    InstallationOverrides const& overrides, LogCallback const& log);
Result<fs::path> import_sounds(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                               LogCallback const& log);
Result<fs::path> import_panorama(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                                 LogCallback const& log);
Result<fs::path> import_fonts(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                              LogCallback const& log);
Result<fs::path> import_packs(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                              LogCallback const& log);
Result<fs::path> import_languages(fs::path const& root, std::optional<std::string> const& minecraft_dir,
                                  LogCallback const& log);

// The four optional groups; a failure becomes "{title} not imported: {message}; run
// varneth-prepare {name} later". `source` is the open store or why it could not open.
void import_optional_assets(std::variant<AssetCopy*, std::string> const& source, LogCallback const& log);

// Which groups a prepared client folder lacks, by marker files: (name, description)
// in the order packs, panorama, fonts, languages, sounds. Never fails.
std::vector<std::pair<std::string_view, std::string_view>> missing_client_assets(fs::path const& client_dir);
bool lacks_packs(fs::path const& client_dir);
bool lacks_panorama(fs::path const& client_dir);
bool lacks_fonts(fs::path const& client_dir);
bool lacks_languages(fs::path const& client_dir);
bool lacks_sounds(fs::path const& client_dir);

}  // namespace varneth::prepare
