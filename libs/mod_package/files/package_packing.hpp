// Packs a checked package folder into the bytes of a .vmod archive, in memory: the
// folder's files collected, written with fixed entry options (so the same folder
// always gives the same bytes, without execute bits), and the result read back through
// every check of the package reader before it is handed out. Nothing is written to disk.
// Thread rule: the caller's thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "mod_package/manifest/manifest_rules.hpp"

namespace varneth::mod_package::files {

// Archive name to bytes, by name.
using PackageFileMap = std::map<std::string, std::string>;

Result<std::string> pack_package_folder(std::filesystem::path const& folder);

// The files of a folder that passed the layout check, `varneth-mod.toml` among them.
Result<PackageFileMap> read_package_folder(manifest::CheckedPackage const& package, std::filesystem::path const& folder);

// The manifest first, then the files in the order given.
Result<std::string> build_package_archive(std::string_view manifest_text,
                                          std::vector<std::pair<std::string, std::string>> const& files);

}  // namespace varneth::mod_package::files
