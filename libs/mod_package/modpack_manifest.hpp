// The record of a modpack's manifest, `varneth-modpack.toml`: the pack's identity, the
// game it is made for and its mods, each pinned by version and SHA-256 digest. Only
// keys and value types are checked here, by the same strict reading as the mod
// manifest; the rules on the values belong to the caller.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/toml_record.hpp"

namespace varneth::mod_package {

struct PackMod {
    std::string id;
    std::string version;
    std::string sha256;
    bool on = true;
};

struct ModpackManifest {
    std::uint32_t format = 0;
    std::string id;
    std::string name;
    std::string version;
    std::string description;
    std::vector<std::string> authors;
    std::string game;
    std::vector<PackMod> mods;
};

// The whole text as the record, or one error carrying the text for its caret report.
base::toml::ReadResult<ModpackManifest> parse_modpack_manifest(std::string_view text);

}  // namespace varneth::mod_package
