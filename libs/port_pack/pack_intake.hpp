// Reading what the user points at into the port's `Pack`: a Modrinth pack (`.mrpack`),
// a CurseForge pack, a Prism Launcher or MultiMC instance archive, the folder of an
// instance of any launcher or a plain game folder, or the Crash Assistant mod list
// (any `.json` file). Archives are opened only through the checked ZIP intake, and
// every entry is read under its cap, so a hostile pack ends in one sentence.
// Nothing is written except, with a port folder, the jars a Prism archive holds
// (into `jars/{sha1}/{name}` of the port folder).
// Thread rule: runs on the calling thread; nothing is kept between calls.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>

#include "archives/zip_archive.hpp"
#include "base/result.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port_pack {

// The pack at `input`; failures are finished sentences ("{input}: {error}", "the
// archive contains more than one Prism instance", "{input}: no Modrinth, CurseForge
// or Prism pack metadata", "mmc-pack.json: {error}", "modlist.json: not an object",
// ...). `port` is where a Prism archive's jars are copied to; none copies nothing.
Result<Pack> read_pack(std::filesystem::path const& input, std::optional<std::filesystem::path> const& port);

// What a pack is read from: the path the user named and, when it is an archive, the
// archive opened once through the checked ZIP intake, so every step that reads it after
// reads the same open file. A folder or a mod list has no archive.
struct PackSource {
    std::filesystem::path input;
    std::shared_ptr<archives::ZipArchive> archive;
};

// The source at `input`, its archive opened when it is neither a folder nor a `.json`
// file: "{input}: {error}" when that can't be.
Result<PackSource> open_pack_source(std::filesystem::path const& input);

// The pack of an opened source, with `read_pack`'s failures but the opening's.
Result<Pack> read_pack(PackSource const& source, std::optional<std::filesystem::path> const& port);

// The folder of an instance that holds the game's files: the first of `.minecraft`,
// `minecraft` and the folder itself with a `mods` or `resourcepacks` folder, else the
// folder itself when it can be listed; "{folder}: no game folder" otherwise.
Result<std::filesystem::path> find_game_folder(std::filesystem::path const& folder);

// The Minecraft version and the loader the components of an `mmc-pack.json` name;
// a later component overrides an earlier one.
void apply_mmc_components(Pack& pack, nlohmann::ordered_json const& mmc_pack);

// A Prism instance inside an archive, at `instance` (empty or ending in "/") with its
// game files under `game`. With a port folder every mod jar (at most 512 MiB, 1 GiB
// for all) is copied into the port's `jars/{sha1}/`.
Result<Pack> read_prism_archive(std::filesystem::path const& input, archives::ZipArchive const& archive,
                                std::span<std::string const> names, std::string const& instance,
                                std::string const& game, std::optional<std::filesystem::path> const& port);

}  // namespace varneth::port_pack
