// What the carry step reads besides the mods themselves, and the small helpers the
// carry, resource-pack and upgrade steps share: the common tags ("c" namespace) the
// mod loader's jars define, the extra namespaces a mod's jar brings along (those its
// own files refer to), and a pack outcome marked unsupported.
// Thread rule: pure functions and reads on the calling thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/zip_archive.hpp"
#include "base/result.hpp"
#include "port_pack/carry/namespaces.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::pipeline {

// Registry ("item", "worldgen/biome" ...) to tag path to the tag file's JSON.
using LoaderTags = std::map<std::string, std::map<std::string, nlohmann::ordered_json>>;

// The `data/c/tags/` files of every jar in the port's `loader` folder, a later jar
// winning; whatever can't be read is passed over. Never fails.
LoaderTags read_loader_common_tags(std::filesystem::path const& port);

using port_pack::carry::extra_namespaces;
using port_pack::carry::jar_namespaces;
using port_pack::carry::PackPath;
using port_pack::carry::split_pack_path;

// Puts an unsupported outcome with the reason under the key, replacing any other.
void mark_pack_unsupported(std::map<std::string, port_pack::Outcome>& outcomes, std::string const& key,
                           std::string reason);

}  // namespace varneth::port::pipeline
