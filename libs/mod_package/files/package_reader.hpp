// Reads and checks a mod package archive (`.vmod`) without unpacking it: every entry
// name, mode and recorded size, the manifest and its rules, the icon, uses.json,
// layouts.json and mod.wasm, and for packages that declare code every path with its
// limits. Whole entries are read only where needed, each through a cap one byte past
// its limit whatever the archive declares. Nothing is written.
// Thread rule: one archive per call on the caller's thread.
#pragma once

#include <string>
#include <string_view>

#include "archives/zip_archive.hpp"
#include "base/result.hpp"
#include "mod_package/manifest/entry_name.hpp"
#include "mod_package/manifest/manifest_rules.hpp"

namespace varneth::mod_package::files {

inline constexpr std::size_t k_manifest_limit = 32u << 20;
inline constexpr std::size_t k_mod_wasm_limit = 64u << 20;
inline constexpr std::size_t k_uses_json_limit = 4u << 20;
inline constexpr std::size_t k_content_file_limit = 16u << 20;

// The package, or the first refusal as one finished sentence.
Result<manifest::CheckedPackage> read_package_archive(archives::ZipArchive const& archive);

// The module check of a package's mod.wasm against its [wasm] table, as the package's
// refusal sentence.
Result<void> check_package_wasm(manifest::Wasm const& wasm, std::string_view module);

}  // namespace varneth::mod_package::files
