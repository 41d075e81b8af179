// The data-pack step of a port: mods of the pack that are plain data packs in a jar
// (no classes, a pack.mcmeta and data files), for a game of the 26.2 or 26.3 family,
// are unpacked into `home/new-world-datapacks/{key}` of the port folder, the ported
// profile's game home, where every new world of the profile turns them on. For the
// 26.2 family a pack is first upgraded to 26.3's worldgen layout, and the upgrade's
// notes go with it. What became of each is written to `datapacks.json`, which the
// coverage reads.
// Thread rule: runs on the calling thread; `progress` is called on it, in order.
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/port/downloads/jar_fetch.hpp"
#include "port_pack/jar_records.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::pipeline {

// A key the port may join into a folder path: ASCII letters, digits, "-", "." and "_",
// not empty, "." or "..".
bool is_plain_folder_name(std::string_view key);

// Whether the row is a data pack in a jar that the step installs for this game version.
bool is_new_world_data_pack(port_pack::Record const& row, std::string_view minecraft);

// `home/new-world-datapacks` of a port or profile folder.
std::filesystem::path new_world_datapacks_dir(std::filesystem::path const& folder);

// The number of data packs installed; "{path}: {error}" when a stale data pack can't
// be removed or `datapacks.json` can't be written. One pack's failure is its entry's
// `error` and the step goes on.
Result<std::uint64_t> run_data_pack_step(std::filesystem::path const& port, std::span<port_pack::Record const> rows,
                                         std::string_view minecraft, downloads::Progress const& progress);

// `datapacks.json` of the port folder; empty when missing or unreadable.
std::map<std::string, port_pack::DataPackResult> load_datapacks_json(std::filesystem::path const& port);

// The folders of `home/new-world-datapacks` with a `pack.mcmeta` file; 0 without one.
std::uint64_t count_new_world_datapacks(std::filesystem::path const& folder);

// Writes every file under `destination`, names in byte order: "{name}: leaves
// {destination}" for a name that is not plain parts, "{path}: {error}" otherwise.
Result<void> write_file_tree(std::map<std::string, std::string> const& files, std::filesystem::path const& destination);

// One file of a tree, `name` a path inside `destination`, with the messages above.
Result<void> write_pack_file(std::string const& name, std::string_view bytes, std::filesystem::path const& destination);

// The jar's data pack, made for an older game, upgraded to 26.3's layout and written
// into `destination`, which must not exist yet; returns the upgrade's notes.
Result<std::vector<std::string>> upgrade_data_pack(std::filesystem::path const& jar,
                                                   std::filesystem::path const& destination);

// The jar's data pack unpacked into `destination`, which must not exist yet.
Result<void> copy_data_pack(std::filesystem::path const& jar, std::filesystem::path const& destination);

}  // namespace varneth::port::pipeline
