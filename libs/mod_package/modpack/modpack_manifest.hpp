// The record of a modpack's manifest, `varneth-modpack.toml`: the pack's identity, the
// game it is made for and its mods, each pinned by version and SHA-256 digest. Only
// keys and value types are checked here, by the same strict reading as the mod
// manifest; the rules on the values belong to the caller. Writing is the plain
// serialisation of the same record in the same key order, for a pack's export.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/toml_record.hpp"

namespace varneth::mod_package::modpack {

struct PackMod {
    std::string id;
    std::string version;
    std::string sha256;
    bool on = true;
};

// The modpack's manifest; not the mod manifest of mod_package::manifest, whose name it shares.
struct Manifest {
    std::uint32_t format = 0;
    std::string id;
    std::string name;
    std::string version;
    std::string description{};
    std::vector<std::string> authors{};
    std::string game;
    std::vector<PackMod> mods;
};

// The whole text as the record, or one error carrying the text for its caret report.
base::toml::ReadResult<Manifest> parse_modpack_manifest(std::string_view text);

}  // namespace varneth::mod_package::modpack
