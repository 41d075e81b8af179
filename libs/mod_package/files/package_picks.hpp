// What a caller keeps of each package while it walks a list of them: the installed
// rows of a home's mods list, the WebAssembly packages of a folder, and the native mods
// of a downloaded bundle packed for storing. Each step sees one item; the caller owns the list, the
// order and what is reported. Packages that fail their layout check are left out or
// get a row without a kind, never a report of their own.
// Thread rule: the caller's thread; reads only (the store step writes what it writes).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_package/manifest/manifest_rules.hpp"
#include "mod_package/files/package_packing.hpp"

namespace varneth::mod_package::files {

// In this order.
enum class CodeKind { Native, Wasm, Content };

// `Native` with a [native] section, else `Wasm` with a [wasm] section, else `Content`.
CodeKind code_kind(manifest::Manifest const& manifest);

// True for an install path below the home's `varneth-native-mods` folder: longer than
// "varneth-native-mods/" and beginning with it.
bool is_native_mods_entry(std::string_view install_path);

// One file of the mod browser's listing of a home's package folders.
struct ListedPackageEntry {
    // "{folder}/{file}", relative to the home.
    std::string install_path{};
    // The manifest's id when the package passed its check, else taken from the path.
    std::string key{};
    // The listing's layout check: its message when it failed; otherwise the package's
    // `icon.png` bytes, when it has one.
    std::optional<std::string> layout_message{};
    std::optional<std::string> icon{};
    // Marks the listing sets for the warning note.
    bool uses_removed_inject = false;
    bool shares_id = false;
    bool old_native_format = false;
};

// One row of a home's installed mods list; `entry` is copied unchanged.
struct InstalledRow {
    ListedPackageEntry entry;
    // Empty when the package failed its layout check.
    std::optional<CodeKind> kind{};
    bool enabled = false;
    std::optional<std::string> note{};
    // The icon bytes the entry carries; empty when it carries a message instead.
    std::optional<std::string> icon{};
    // The entry's key, present exactly when `kind` is.
    std::optional<std::string> key{};
};

// The warning an entry's row shows, translated, or nothing.
using InstalledNote = std::function<std::optional<std::string>(ListedPackageEntry const&)>;

// Never fails: every entry gives one row.
InstalledRow describe_installed_entry(std::filesystem::path const& home, ListedPackageEntry const& entry,
                                      InstalledNote const& installed_package_note);

// The package when it passes its layout check and has a [wasm] section.
std::optional<manifest::CheckedPackage> keep_wasm_package(std::filesystem::path const& path);

// One native mod found in a downloaded bundle.
struct FoundMod {
    manifest::CheckedPackage package;
    std::filesystem::path folder;
};

// Packs the found mod's folder and hands the bytes to the caller's store step, which
// carries its own install context. A failure of either step becomes "{id}: {message}",
// so a bundle of several mods says which one stopped it.
template <class Record>
Result<Record> pack_found_mod(FoundMod const& found,
                              std::function<Result<Record>(std::string const& bytes)> const& store_bundle_mod) {
    auto const& id = found.package.manifest.id;
    auto bytes = pack_package_folder(found.folder);
    if (!bytes) {
        return fail("{}: {}", id, bytes.error());
    }
    auto stored = store_bundle_mod(*bytes);
    if (!stored) {
        return fail("{}: {}", id, stored.error());
    }
    return std::move(*stored);
}

}  // namespace varneth::mod_package::files
