// The mods of an instance's mod folders that the browser's own list doesn't describe:
// the other files of `varneth-native-mods`, then of `varneth-mods`, each told as one
// entry for the Mods page's installed list; and the text that changes whenever the
// instance's mods change, so the page reads those files again only then.
// Thread rule: the caller's thread; reads only, never fails (what can't be read gives
// less).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/mod_browser/installed_records.hpp"
#include "content/native_mods/mod_origin.hpp"
#include "content/native_mods/notices.hpp"
#include "mod_package/files/package_picks.hpp"

namespace varneth::mod_browser::github {

// A file the browser's list describes: its key ("{folder}/{file name}") and, when known,
// its absolute path.
struct BrowserFile {
    std::string key;
    std::optional<std::filesystem::path> path;
};

// The browser's list of a home, each file's path the canonical form of `home/file`
// where that file exists.
std::vector<BrowserFile> browser_files(std::filesystem::path const& home, std::vector<Entry> const& entries);

struct ModFileEntry {
    std::string key;
    std::string id;
    // The package's display name and authors; empty for a file that is no readable package.
    std::string name;
    std::vector<std::string> authors;
    std::optional<native_mods::Origin> origin;
    // The package's version and whether its manifest has a `native` table; absent for a
    // file that is no readable package.
    struct Package {
        std::string version;
        bool native = false;
        bool operator==(Package const&) const = default;
    };
    std::optional<Package> package;
    bool is_mod_package = false;
    bool has_native_code = false;
    bool uses_legacy_inject = false;
    // An entry of the browser's list, or a file listed before this one, names the same id.
    bool shares_id = false;
    // The layout check's message when the file failed it; otherwise the package's
    // `icon.png` bytes, when it has one, and the game internals it declares.
    std::optional<std::string> layout_message;
    std::optional<std::string> icon;
    std::vector<std::string> internals;
    bool operator==(ModFileEntry const&) const = default;
};

// The entry as the installed rows read it: its key as the install path, its id as the
// mod key, its layout status and the marks behind its warning.
mod_package::files::ListedPackageEntry listed_package_entry(ModFileEntry const& entry);

// The entry of one file of the home's `folder`, or nothing when the file is skipped: a
// name that isn't UTF-8, no regular file, or one the browser's list describes.
std::optional<ModFileEntry> installed_mod_entry(std::vector<BrowserFile> const& listed, std::filesystem::path const& home,
                                                std::string_view folder, std::filesystem::path const& path);

// The entry as a row of the installed lists: its path, mod key and origin; it takes
// part only when it reads as a package; a native mods folder file with native code but
// no package is of the old native format.
native_mods::ModRow mod_row(ModFileEntry const& entry);

// Every entry of `varneth-native-mods`, then of `varneth-mods`, each folder by file name.
std::vector<ModFileEntry> native_mod_records(std::filesystem::path const& home, std::vector<Entry> const& entries);

// A text of the home's `varneth-mods.txt`, `mod-browser.json`, origin records and the
// files of both mod folders (name, size and change time); equal texts mean the same mods.
std::string collect_instance_mods(std::filesystem::path const& home);

}  // namespace varneth::mod_browser::github
