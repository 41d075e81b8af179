// Native mod packages opened from disk with every file's bytes in memory (for the
// native build, the instance mod scan and the check of downloaded files), and the
// bundle record a downloaded native package is checked into.
// Thread rule: any thread; each call opens and closes its own archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "mod_package/manifest/manifest_rules.hpp"

namespace varneth::mod_package::files {

struct PackageFiles {
    manifest::CheckedPackage package;
    // Every file entry of the archive by its stored name; folders are left out.
    std::map<std::string, std::string> files;
};

struct NativeBundle {
    std::string prefix;  // "native-1/{varneth}/{mixins}"
    std::string text;
    std::vector<std::string> list;
    std::string id;
    std::string version;
    std::string game;
    std::uint8_t status = 255;
};

// The package read and checked by the package reader, which must be native, with all
// its files; an entry that expands to more or fewer bytes than it declares fails with
// "{name}: invalid expanded size". No file stays open.
Result<PackageFiles> open_package_file(std::filesystem::path const& path);

// The package's content digest, as the native build records it for each mod: SHA-256
// over the files by name, each as its name, its length (8 bytes, little-endian) and its
// bytes, "uses.json" left out (a build rewrites it); 64 lower-case hex digits.
std::string package_content_digest(std::map<std::string, std::string> const& files);

// The bundle record of a checked native package. A package without a `native` table
// is a programming error and stops the program.
NativeBundle native_bundle_for(manifest::CheckedPackage const& package);

}  // namespace varneth::mod_package::files
