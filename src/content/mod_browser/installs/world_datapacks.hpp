// A data pack of a content source put into one world's `datapacks`: the picked
// version's file downloaded (checksum checked) into a private temporary folder, read
// for the data it holds, and added to the world only when Varneth reads some of it.
// Thread rule: blocks its caller (network and disk); any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/installs/installs.hpp"

namespace varneth::mod_browser::installs {

// Data kinds with their file counts, in name order.
using KindCounts = std::vector<std::pair<std::string, std::uint64_t>>;

struct DatapackContents {
    KindCounts runs;
    KindCounts not_read;
};

// What the pack's `data/<namespace>/<kind>/` folders hold; tags and worldgen count by
// their sub-kind ("tags/item", "worldgen/biome").
Result<DatapackContents> read_datapack_contents(std::filesystem::path const& file);

// "Runs its {list}." (or "Nothing in it runs in Varneth yet."), then " Not read yet:
// {list}." when something isn't read.
std::string pack_runs_line(DatapackContents const& contents);

struct WorldDatapack {
    std::string file;
    std::string version;
    DatapackContents contents;
    // False when the world already held the same file under its name: nothing was copied.
    bool added = true;
};
// The pack into the world. The same file standing in the world under the download's
// name is left as the one copy; another file under that name gives "The world's data
// packs already hold another {file}: take it out first to install {title} {version}.".
Result<WorldDatapack> fetch_datapack(ContentSource const& source, SourceProject const& project, bool wide,
                                                  std::filesystem::path const& world, Progress const& progress);

}  // namespace varneth::mod_browser::installs
