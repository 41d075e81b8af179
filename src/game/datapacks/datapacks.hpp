// The data packs of an instance's worlds: the entries of a world's `datapacks` folder,
// each on unless the world's `datapacks.json` lists it under "disabled".
// Thread rule: any thread; reads files only.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::datapacks {

struct DatapackEntry {
    std::string name;
    std::filesystem::path path;
    bool enabled = true;
    bool operator==(DatapackEntry const&) const = default;
};

// The packs of `saves/<world>` under the instance home, sorted by name. The world must
// be a plain folder name and exist ("{path}: {error}"); a world without a `datapacks`
// folder has none. A pack still being copied in (a staging name) is left out, as is a
// FIFO, a socket or a device, which the game never loads.
Result<std::vector<DatapackEntry>> list_datapacks(std::filesystem::path const& instance_home, std::string const& world);

// The names the world folder's `datapacks.json` turns off; none when it is missing or
// unread.
std::set<std::string> disabled_datapacks(std::filesystem::path const& world_folder);

}  // namespace varneth::datapacks
