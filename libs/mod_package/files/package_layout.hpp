// The one way a path becomes a checked mod package: a .vmod archive goes to the
// package reader, a package folder is checked on disk in a fixed order to the same
// record. Also the walk that collects a code mod's source project from a folder.
// Thread rule: the caller's thread; reads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "base/result.hpp"
#include "mod_package/manifest/manifest_rules.hpp"

namespace varneth::mod_package::files {

Result<manifest::CheckedPackage> check_package_layout(std::filesystem::path const& path);

// A package folder's mod.wasm, a plain file read through a cap one byte past the
// module limit, so an oversized module reaches the module check's size rule.
Result<std::string> read_mod_wasm(std::filesystem::path const& root);

// Entry name to bytes, by name.
using SourceFiles = std::map<std::string, std::string>;

// The source files under `root` (target/, .git/, .varneth/, assets/ and data/ skipped),
// each read whole, at most 65,536 files and 64 MiB together.
Result<SourceFiles> collect_native_sources(std::filesystem::path const& root);

}  // namespace varneth::mod_package::files
