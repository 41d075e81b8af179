// The Java jars a launch's mod packages name, made ready in the data home's jar cache
// before the game starts: what the enabled packages want, Modrinth's version-files
// lookup that finds the exact files, and the sentences a failed fetch gives the user.
// Thread rule: blocks the calling thread (network work included); never call it from
// the window's own thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "port_pack/jar_cache.hpp"

namespace varneth::launch {

// The jars the packages of the folders name, those of one digest merged, in the order
// met; only packages that read whole and are enabled in the home's `varneth-mods.txt`
// count, as only those are loaded.
std::vector<port_pack::WantedJar> wanted_package_jars(std::filesystem::path const& home,
                                                      std::vector<std::filesystem::path> const& folders);

// Modrinth's exact files for the jars' SHA-512s: the download address by digest, only
// of the digests Modrinth knows. "Modrinth version files: {reason}" on failure.
Result<std::map<std::string, std::string>> modrinth_version_files(std::vector<port_pack::JarRef> const& jars);

// The user's sentence for a failed fetch; lists end each line with a line feed.
std::string jar_cache_text(port_pack::JarCacheError const& error);

// The wanted jars present and intact in `home`'s jar cache, downloaded from Modrinth as
// the policy allows; else the failure's sentence.
Result<void> fetch_wanted_jars(std::filesystem::path const& home, std::vector<port_pack::WantedJar> wanted,
                               port_pack::JarDownloadPolicy const& policy);

// The wanted jars of the folders present and intact in `home`'s jar cache, downloaded
// from Modrinth as the policy allows; else the failure's sentence.
Result<void> fetch_launch_jars(std::filesystem::path const& home, std::vector<std::filesystem::path> const& folders,
                               port_pack::JarDownloadPolicy const& policy);

}  // namespace varneth::launch
