// The rules a mod manifest must meet beyond what its record types can say, checked in
// one fixed order so that a broken manifest always gets the same first message, and
// the rules that tie a manifest to the package around it (source files, mod.wasm).
// Almost every message begins "varneth-mod.toml: ".
// Thread rule: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "mod_package/manifest/build_data.hpp"
#include "mod_package/manifest/manifest.hpp"

namespace varneth::mod_package::manifest {

// A package that passed its checks.
struct CheckedPackage {
    Manifest manifest;
    std::optional<std::string> icon;
    Layouts layouts;
};

// The manifest read from its text and held to every rule, or the first failure.
Result<Manifest> check_manifest(std::string_view text);

struct PackageFilesPresent {
    bool has_cargo_toml = false;
    bool has_src = false;
    bool has_mod_wasm = false;
};

// check_manifest, then: a mod that declares code ships its source project and only
// then, and mod.wasm ships exactly with a [wasm] section.
Result<CheckedPackage> read_package_manifest(std::string_view text, std::optional<std::string> icon,
                                             PackageFilesPresent const& files);

// A [native] section, or a [wasm] section without `built_with`.
bool declares_code(Manifest const& manifest);

// Non-empty ASCII letters, digits and `_`, not starting with a digit.
bool is_identifier(std::string_view text);
// Exactly 40 lower-case hexadecimal digits.
bool is_commit_revision(std::string_view text);
// Empty, or only Unicode White_Space.
bool is_blank(std::string_view text);
// Any character but ASCII letters, digits, `-` and `_`.
bool has_non_id_char(std::string_view text);
// Key bytes plus 1 for a flag, 8 for a number, the byte length of a text.
std::size_t properties_size(std::map<std::string, Property> const& properties);
// The first mixin row whose target's first `::` segment is a dependency's id with
// `-` as `_`.
Mixin const* mixin_target_in_dependency(Manifest const& manifest);

// A content path lies in the mod's own namespaces (its id and `namespaces`), in vanilla
// or convention tags, the villagers' work-block tags or vanilla's atlases; else the
// sentence that says where a mod may add files.
std::optional<std::string> check_entry_namespace(std::string_view path, Manifest const& manifest);

// The texts of the WebAssembly module check's failure codes 0..5.
std::string_view wasm_failure_text(int code);

}  // namespace varneth::mod_package::manifest
