// The records of the mixins road: the texts a mixin row's extra keys hold (whose
// identifiers the mirror generator must keep), the copy records by target, the module
// names of bridge rows, the line that routes one patched function to its copy, and the
// per-mod "varneth-mixin.toml" the mixins tool reads: `compatibility`, `mod` and the
// `injection`, `bridge`, `state` and `module` rows, every table's keys in byte order.
// Thread rule: plain functions.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/toml.hpp"
#include "mod_api_gen/patch/copies.hpp"
#include "mod_api_gen/patch/loop_helpers.hpp"
#include "mod_package/manifest/manifest.hpp"

namespace varneth::native_prebuilt {

// Appends every text of the value, depth first (tables in key order, keys skipped),
// each with its "$" made a space; numbers, booleans and dates add nothing.
void collect_value_strings(base::toml::Value const& value, std::vector<std::string>& texts);

// Target path text to its path in the mirror; a later record of a target wins.
std::map<std::string, std::string> mirror_path_map(std::span<mod_api_gen::CopyRecord const> copies);

// "-" made "_" and ASCII capitals made small.
std::string module_ident(std::string_view text);

// A mixin row with the mod that declares it.
struct OwnedMixin {
    std::string mod;
    mod_package::manifest::Mixin const* row = nullptr;
};

// "({target}, &[{owners}], {install})" for a copy with an install call, the owners
// being the mods of the rows on the target and of the slots of loops entered through
// it, sorted and once each, all written as Rust string literals; nothing otherwise.
std::optional<std::string> redirect_line(mod_api_gen::CopyRecord const& copy, std::span<OwnedMixin const> rows,
                                         std::span<mod_api_gen::FilledLoop const> loops);

// The rows of a mod's `[native]` table that its "varneth-mixin.toml" carries.
struct MixinRows {
    std::span<mod_package::manifest::Mixin const> mixin{};
    std::span<mod_package::manifest::Forwarded const> bridge{};
    std::span<mod_package::manifest::Forwarded const> state{};
    std::span<mod_package::manifest::Module const> module{};
};

// The "varneth-mixin.toml" of one mod whose mixin rows' targets are already mirror
// paths: `bridge`, `compatibility`, `injection`, `mod`, `module` and `state`, each array
// only when it has rows, every table's keys in byte order.
std::string mixin_document(std::string_view mod_id, std::string_view version, std::string_view revision,
                           MixinRows const& rows);

}  // namespace varneth::native_prebuilt
