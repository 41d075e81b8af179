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
#include "content/port/jar_cache/jar_cache.hpp"

namespace varneth::launch {

// The jars the packages name, those of one digest merged, in the order met: first the
// packages of `beside_program` (the program's own `varneth-native-mods`), then those of
// the home's `varneth-mods` and `varneth-native-mods`. Only packages enabled in the
// home's `varneth-mods.txt` count, as only those are loaded. A package beside the
// program that can't be read ("{path}: {error}"), or one digest named as two jars,
// is the failure; an unreadable package of the home is left out, as the game leaves it.
Result<std::vector<port::jar_cache::WantedJar>> wanted_package_jars(std::filesystem::path const& home,
                                                                    std::filesystem::path const& beside_program);

// Modrinth's exact files for the jars' SHA-512s: the download address by digest, only
// of the digests Modrinth knows. "Modrinth version files: {reason}" on failure.
Result<std::map<std::string, std::string>> modrinth_version_files(std::vector<port::jar_cache::JarRef> const& jars);

// The user's sentence for a failed fetch; lists end each line with a line feed.
std::string jar_cache_text(port::jar_cache::JarCacheError const& error);

// The wanted jars present and intact in `home`'s jar cache, downloaded from Modrinth as
// the policy allows; else the failure's sentence.
Result<void> fetch_wanted_jars(std::filesystem::path const& home, std::vector<port::jar_cache::WantedJar> wanted,
                               port::jar_cache::JarDownloadPolicy const& policy);

// The wanted jars of the packages (`wanted_package_jars`) present and intact in
// `home`'s jar cache, downloaded from Modrinth as the policy allows; else the
// failure's sentence.
Result<void> fetch_launch_jars(std::filesystem::path const& home, std::filesystem::path const& beside_program,
                               port::jar_cache::JarDownloadPolicy const& policy);

}  // namespace varneth::launch
