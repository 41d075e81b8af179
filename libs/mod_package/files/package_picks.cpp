/*
 * Classifies packages by the code they declare and turns a single path or list entry into what a
 * caller keeps: a display row or a WebAssembly package. Except for entries under the native mods
 * folder, the kind rests on a fresh check_package_layout call, not on the message the entry
 * carries. A failed check gives an empty kind or no package, and its error text is dropped.
 */
#include "mod_package/files/package_picks.hpp"

#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"

namespace varneth::mod_package::files {

namespace fs = std::filesystem;

CodeKind code_kind(manifest::Manifest const& manifest) {
    if (manifest.native) {
        return CodeKind::Native;
    }
    return manifest.wasm ? CodeKind::Wasm : CodeKind::Content;
}

bool is_native_mods_entry(std::string_view install_path) {
    constexpr std::string_view folder = "varneth-native-mods/";
    // The prefix has 20 characters: "varneth-native-mods/demo" has 24 and counts, the bare prefix
    // doesn't.
    return install_path.size() > folder.size() && install_path.starts_with(folder);
}

InstalledRow describe_installed_entry(fs::path const& home, ListedPackageEntry const& entry,
                                      InstalledNote const& installed_package_note) {
    InstalledRow row{.entry = entry};
    if (is_native_mods_entry(entry.install_path)) {
        // A native mod's folder holds sources being built: nothing to check here.
        row.kind = CodeKind::Native;
    } else if (auto checked = check_package_layout(home / entry.install_path)) {
        row.kind = code_kind(checked->manifest);
    }
    row.enabled = read_mods_list(home, entry.key);
    // The callback may be empty, and calling an empty std::function throws. Its note wins over the
    // entry's layout message.
    row.note = installed_package_note ? installed_package_note(entry) : std::nullopt;
    if (!row.note) {
        row.note = entry.layout_message;
    }
    if (!entry.layout_message) {
        row.icon = entry.icon;
    }
    if (row.kind) {
        row.key = entry.key;
    }
    return row;
}

std::optional<manifest::CheckedPackage> keep_wasm_package(fs::path const& path) {
    auto checked = check_package_layout(path);
    if (!checked || !checked->manifest.wasm) {
        return std::nullopt;
    }
    return std::move(*checked);
}

}  // namespace varneth::mod_package::files
