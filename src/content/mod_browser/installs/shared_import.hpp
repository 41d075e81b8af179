// A shared instance file made into an instance of its own: a `.mrpack` becomes a new
// instance named after its pack, with its listed files checked and its overrides
// copied; a zip of a game folder becomes one named after the file, with the game
// folder's own files copied. The instance is filled whole under a hidden staging name
// and listed only then (`create_filled_instance`): an import that fails or is killed
// leaves none half-made, and its retry is not refused for the name.
// The window's dropped files and `instance import` both take this road.
// Thread rule: blocks its worker thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "content/mod_browser/installs/import_kinds.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "game/instances/instance.hpp"

namespace varneth::mod_browser::installs {

// The pack's name when its index gives one, else the file's stem.
std::string mrpack_pack_name(nlohmann::ordered_json const& index, std::filesystem::path const& path);

// The name a shared instance file's instance takes: a `.mrpack`'s `mrpack_pack_name`,
// a zipped game folder's file stem.
std::string shared_instance_name(ImportFile const& file);

// The instance made from a classified file, with the number of files placed in it and
// a note for each entry left out; "{name} is not a shared instance." for any other
// kind of file. A `.mrpack` is imported from the archive its classification opened.
// `name`, when given, is the instance's name instead of the pack's or the file's.
struct SharedImport {
    instances::Instance instance;
    std::size_t files = 0;
    std::vector<std::string> notes;
};
Result<SharedImport> import_shared_file(ImportFile const& file, Progress const& progress,
                                        std::optional<std::string> const& name = std::nullopt);

}  // namespace varneth::mod_browser::installs
