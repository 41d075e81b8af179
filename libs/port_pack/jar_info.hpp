// What a mod's jar says of itself: its id, name, version, licence and required mods
// from the first metadata file it holds (NeoForge or Forge `mods.toml`, Fabric's
// `fabric.mod.json`, the old `mcmod.info`), a placeholder version resolved from the
// JAR manifest, and the census of its entries by kind. Only the named metadata entries
// are read, each at most 16 MiB; the census uses entry names alone. A metadata file
// that can't be read counts as absent; only the refusals below fail the read.
// Thread rule: pure functions; `read_jar_info` reads one file.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/jar_records.hpp"

namespace varneth::port_pack {

// The jar's info: "{path}: {error}" when it can't be opened or isn't a sound archive,
// "{path}: {entry}: an entry unpacks to more than 16 MiB: refused", "mods.toml:
// {error}", "mods.toml: no [[mods]] modId", "fabric.mod.json: {error}" or
// "mcmod.info: {error}". A jar without metadata gives its file stem as the id.
Result<JarInfo> read_jar_info(std::filesystem::path const& path);

Census count_census(std::span<std::string const> names);

// The readers of each metadata file, with a zero census.
Result<JarInfo> parse_mods_toml(std::string_view text);
// A line reader for a `mods.toml` the TOML reader refuses or whose id is a placeholder.
JarInfo scan_mods_toml(std::string_view text);
// The record of the TOML descriptors present, NeoForge's first.
Result<JarInfo> pick_mods_toml(std::span<std::string const> texts);
Result<JarInfo> parse_fabric_mod_json(std::string_view text);
Result<JarInfo> parse_mcmod_info(std::string_view text);

// The Implementation-Version of a JAR manifest's main section.
std::optional<std::string> manifest_implementation_version(std::string_view text);

}  // namespace varneth::port_pack
