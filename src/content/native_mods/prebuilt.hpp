// What a prebuilt game of the SDK says of itself in `varneth-prebuilt.json`: its
// format, read first so that nothing else of a file in an unknown format is trusted,
// then its build identity (the commit, compiler and target it was made with, its
// registry graph, native libraries and slices). And the identity file written beside
// every library a native build makes, which ties the library to that identity.
// Thread rule: any thread; reads and writes files only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

// The one prebuilt format this launcher reads.
inline constexpr std::uint32_t k_prebuilt_format = 6;

struct NativeLink {
    std::string name;
    std::string version;
    std::string library;
    bool operator==(NativeLink const&) const = default;
};

// The file names of a prebuilt game's two slices.
struct Slices {
    std::vector<std::string> runtime;
    std::vector<std::string> api;
    bool operator==(Slices const&) const = default;
};

// What a prebuilt game (`varneth-prebuilt.json`) was built from and for.
struct Identity {
    std::string commit;
    std::string rustc;
    std::string target;
    std::string side;
    std::vector<std::string> link_args;
    std::optional<std::string> registry_lock;
    std::optional<std::map<std::string, nlohmann::ordered_json>> registry_patches;
    std::optional<std::vector<NativeLink>> native_links;
    std::set<std::string> facade_crates;
    std::vector<std::string> game_features;
    std::optional<Slices> slices;
};

// `package_format`, else `format_version`, else 0.
Result<std::uint32_t> read_prebuilt_format(std::string_view text);

// The identity from the whole text; other keys are passed over.
Result<Identity> read_prebuilt_identity(std::string_view text);

// `varneth-prebuilt.json` of the folder: format 6 only ("SDK format {version} is newer
// than this launcher's supported format 6; update the launcher", or too old), then its
// identity; a reading failure names the file.
Result<Identity> read_prebuilt_manifest(std::filesystem::path const& folder);

enum class LibraryKind { Mod, Patch };

// Writes {library stem}.identity.json beside the library, whole through a temporary
// sibling: `file`, an empty `sha256` (the install fills it), `kind`, `mod`, and the
// identity "{prefix} {mod} {third} 1.99.1".
Result<void> write_identity_files(std::filesystem::path const& library, std::string_view prefix, std::string_view mod,
                                  std::string_view third, LibraryKind kind);

}  // namespace varneth::native_mods
