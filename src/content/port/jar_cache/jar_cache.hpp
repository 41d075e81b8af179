// The launcher's content-addressed cache of Java jars: each jar a mod package names is
// kept once, as `jars/{sha512}.jar` of a data folder. `fetch_pack_jars` makes sure the
// wanted jars are there and intact, and with the caller's consent downloads the
// missing ones from Modrinth by their exact SHA-512. A jar whose content differs from
// its name is never trusted nor replaced: the user is told.
// Thread rule: blocks the calling thread, network work included; the asking callback
// runs on it, at most once, before any request.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/port/fetch/port_fetch.hpp"

namespace varneth::port::jar_cache {

struct JarRef {
    std::string id;
    std::string version;
    // 128 hexadecimal digits, lower-cased when the wanted list is read.
    std::string sha512;
    bool operator==(JarRef const&) const = default;
};

struct WantedJar {
    // The mods that need the jar.
    std::vector<std::string> mods;
    JarRef jar;
    bool operator==(WantedJar const&) const = default;
};

// `jars/{sha512}.jar` of the data folder.
std::filesystem::path jar_cache_path(std::filesystem::path const& data_folder, JarRef const& jar);

// Whether missing jars may be downloaded.
struct JarDownloadPolicy {
    enum class Kind { Refused, Allowed, Asked };
    Kind kind = Kind::Refused;
    // For Asked: the missing jars, in wanted order; true allows the downloads.
    std::function<bool(std::vector<JarRef> const&)> ask{};
};

struct JarCacheError {
    enum class Kind { NotAllowed, LookupFailed, JarFailed, Sha512Mismatch, CacheUnreadable };
    Kind kind = Kind::NotAllowed;
    // NotAllowed, LookupFailed: every missing jar with its cache path.
    std::vector<std::pair<WantedJar, std::filesystem::path>> missing{};
    // JarFailed: the jar.
    JarRef jar{};
    // JarFailed, Sha512Mismatch, CacheUnreadable: the file or folder concerned.
    std::filesystem::path path{};
    // LookupFailed, JarFailed: why; CacheUnreadable: the system's error.
    std::string reason{};
    // Sha512Mismatch.
    std::string expected{};
    std::string actual{};
};

// Where the missing jars are on Modrinth: SHA-512 to the download address of exactly
// that file, holding only the hashes Modrinth knows; the failure is the reason.
using VersionFilesLookup = std::function<Result<std::map<std::string, std::string>>(std::vector<JarRef> const&)>;

struct JarSources {
    VersionFilesLookup version_files;
    // The only host jars are downloaded from.
    std::string modrinth_files_host;
    // Every download goes through it: the port's fetch on the launcher's HTTP client.
    downloads::Fetch fetch = fetch::port_fetcher();
};

Result<void, JarCacheError> fetch_pack_jars(std::filesystem::path const& data_folder, std::vector<WantedJar> wanted,
                                            JarDownloadPolicy const& policy, JarSources const& sources);

}  // namespace varneth::port::jar_cache
