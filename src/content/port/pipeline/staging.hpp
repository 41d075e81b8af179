// Resource packs put into a `resourcepacks` folder whole and only where nothing is:
// a pack already there under its name, or under a name that differs only in case, is
// never written over, merged or removed; a pack whose writing fails is removed again.
// A ported profile's packs are staged this way from the port folder into its game
// home. Pack names and the paths inside a pack are checked before anything is written:
// no links, no names that leave the pack, no two paths that differ only in case.
// Thread rule: any thread; calls block on the file system.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::pipeline {

// A pack's files by "/"-separated name, the first part the pack's name (the whole name
// for a zip pack), in byte order.
using ResourcePackEntries = std::map<std::string, std::string>;

// The path's own metadata (a link not followed) when it is a regular file or a folder;
// "{path}: {error}", or "{path}: expected a regular file or directory, not a link" for
// anything else (a link, socket, pipe or device).
Result<void> metadata_not_link(std::filesystem::path const& path);

// Makes `target`, a folder lexically inside `root`, with the folders missing on the way,
// never through a link: "{target}: not inside {root}", "{target}: not a plain path",
// "{path}: not an ordinary directory" (a file or a link on the way), "{target}: leaves
// {root}", or "{path}: {error}". Folders made before a refusal stay.
Result<void> create_dirs_inside_root(std::filesystem::path const& root, std::filesystem::path const& target);

// The resource packs directly in the folder's `resourcepacks`: folders holding a
// `pack.mcmeta` file and `.zip` files, no links, sorted; empty when it can't be read.
std::vector<std::filesystem::path> list_resource_packs(std::filesystem::path const& folder);

// "case-conflicting resource-pack path: {name}", "file is also a resource-pack
// directory: {ancestor}", "case-conflicting resource-pack directories: {a} and {b}",
// "more than 65536 resource-pack files".
Result<void> check_resource_pack_names(ResourcePackEntries const& entries);

// The pack at `resourcepacks/{name}` of `source` read into entries, links refused.
Result<ResourcePackEntries> collect_resource_pack(std::filesystem::path const& resourcepacks, std::string const& name);

// Every pack of a `resourcepacks` folder read into one collection, named from that
// folder: its 65536 files and 512 MiB are the limits of all the packs together.
Result<ResourcePackEntries> collect_resource_pack_folder(std::filesystem::path const& resourcepacks);

// Stages one pack into `destination` (a `resourcepacks` folder, made when missing).
Result<port_pack::Outcome> stage_one_resource_pack(std::filesystem::path const& destination, std::string const& name,
                                                   ResourcePackEntries const& entries);

// Every pack of the source folder's `resourcepacks` staged into the target's, by
// "resourcepacks/{name}"; the first error stops the call.
Result<std::map<std::string, port_pack::Outcome>> stage_profile_resource_packs(std::filesystem::path const& source,
                                                                               std::filesystem::path const& target);

}  // namespace varneth::port::pipeline
