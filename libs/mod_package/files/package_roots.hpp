// The packages of a mod home: its `varneth-mods` and `varneth-native-mods` folders, the
// native ones opened as code mods, the player's choices in `varneth-mods.txt`, and
// installed archives that still use the removed [[inject]] tables.
// Thread rule: the caller's thread; reads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "mod_package/manifest/manifest_rules.hpp"

namespace varneth::mod_package::files {

// A `.vmod` path (exact, case-sensitive extension) whatever it is, or a folder whose
// `varneth-mod.toml` is a regular file, links followed.
bool is_mod_package_path(std::filesystem::path const& path);

// The folder's package paths by path; an unreadable folder or entry counts as absent,
// and the listing goes on past an entry that fails.
std::vector<std::filesystem::path> list_package_folder(std::filesystem::path const& folder);

// The packages of a home in order, with what the caller handed along: the context of
// its per-package step (the native build's `ModsFile`, say) and its extra paths.
template <class Context>
struct PackageRoots {
    std::vector<std::filesystem::path> paths;
    Context context;
    std::vector<std::filesystem::path> extra;
};

// The packages of both folders of the home, `extra` paths moved to the end.
std::vector<std::filesystem::path> package_root_paths(std::filesystem::path const& home,
                                                      std::vector<std::filesystem::path> const& extra);

template <class Context>
PackageRoots<Context> mod_package_roots(std::filesystem::path const& home, Context context,
                                        std::vector<std::filesystem::path> extra) {
    auto paths = package_root_paths(home, extra);
    return {std::move(paths), std::move(context), std::move(extra)};
}

// A package's manifest text: a folder's varneth-mod.toml or an archive's entry of that
// name; nothing when it can't be read, is longer than 32 MiB or isn't UTF-8.
std::optional<std::string> package_manifest_text(std::filesystem::path const& path);

struct CodeMod {
    std::filesystem::path path;
    manifest::CheckedPackage package;
    bool has_icon = false;
};

// "{path}: {message}" for a package failing its layout check, or "{path}: {id} is not a
// code mod" for a sound package without [native].
struct CodeModError {
    std::filesystem::path path;
    std::string message;
    std::optional<std::string> not_code_mod_id;
    std::string text() const {
        return path.string() + ": " + (not_code_mod_id ? *not_code_mod_id + " is not a code mod" : message);
    }
};

Result<CodeMod, CodeModError> open_code_mod(std::filesystem::path const& path);

struct ModsFile {
    std::set<std::string> enabled;
    std::set<std::string> disabled;
    std::map<std::string, std::map<std::string, std::string>> key_bindings;
    std::optional<std::uint32_t> wasm_memory_cap_mib;
};

// The home's `varneth-mods.txt`; anything unreadable reads as empty.
ModsFile selected_mod_keys(std::filesystem::path const& home);
// Whether `mod.{key}` is `true` in the home's `varneth-mods.txt`, read afresh.
bool read_mods_list(std::filesystem::path const& home, std::string_view key);

// The id of an archive whose manifest still has [[inject]] tables, else nothing.
std::optional<std::string> legacy_inject_mod_id(std::filesystem::path const& archive_path);

}  // namespace varneth::mod_package::files
