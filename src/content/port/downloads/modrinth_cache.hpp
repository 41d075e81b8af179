// What Modrinth answered about a pack, kept in the port's `modrinth.json` so later
// steps and runs need not ask again, and the choices made from it: the download
// address of a pack file on an allowed host, and the NeoForge loader jar's place and
// address.
// Thread rule: plain values and pure functions; loading reads one file.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port::downloads {

// The record of `modrinth.json`: version objects by the SHA-1 asked for and project
// objects by id, each kept whole in the order Modrinth sent its members.
struct Cache {
    std::map<std::string, nlohmann::ordered_json> versions;
    std::map<std::string, nlohmann::ordered_json> projects;
};

// An empty cache for a file that is missing, unreadable or of another shape.
Cache load_modrinth_cache(std::filesystem::path const& path);
std::string modrinth_cache_text(Cache const& cache);

// The hosts the port downloads from, without scheme or "/": the Modrinth file host,
// the code host, its raw-file host, a second code host and the NeoForge Maven host.
struct PortHosts {
    std::string modrinth_files;
    std::string code_host;
    std::string code_raw;
    std::string second_code_host;
    std::string neoforge_maven;
};

// The first of the file's `downloads` under an allowed prefix, else the URL of the
// cached version file with exactly the file's SHA-1 when that URL is allowed.
std::optional<std::string> allowed_version_file(port_pack::PackFile const& file, Cache const& cache,
                                                PortHosts const& hosts);

// `loader/neoforge-{version}-universal.jar` in the port folder and its address on the
// NeoForge Maven, for a "neoforge" loader whose version is 1 to 64 letters, digits,
// "+", "-", "." or "_" without "..".
std::optional<std::pair<std::filesystem::path, std::string>> neoforge_loader_download(
    std::filesystem::path const& port, std::string_view loader, std::string_view version, PortHosts const& hosts);

// A file of a Modrinth version reply: its digests by name and its address. (Not the mod
// index's record of the same name: this one is only what a Modrinth reply says.)
struct File {
    std::map<std::string, std::string> hashes;
    std::string url;
    bool operator==(File const&) const = default;
};

// One value of a versions-by-digest reply: of it only its files are read.
struct Version {
    std::vector<File> files;
    bool operator==(Version const&) const = default;
};

// A version reply's value, from the object form or the array form ([files] and
// [hashes, url]); every digest must be text.
Result<Version> read_version(nlohmann::ordered_json const& value);
Result<File> read_version_file(nlohmann::ordered_json const& value);

}  // namespace varneth::port::downloads
