/*
 * Builds the records for files in an instance's two mod folders that the browser's list leaves
 * undescribed, and a text to compare for changes. native_mod_records turns the browser's entries
 * into keys and canonical paths, walks both folders in name order, has installed_mod_entry read or
 * skip each file, and then marks ids already taken. mod_row and listed_package_entry copy a
 * finished record into the shapes two other modules read, so shares_id must be set before the
 * second one runs. Nothing is cached here: each call reads the disk again.
 */
#include "content/mod_browser/github/native_records.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "base/files.hpp"
#include "base/text.hpp"
#include "content/mod_browser/github/github_bundles.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/native/native_crates.hpp"

namespace varneth::mod_browser::github {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_native_folder = "varneth-native-mods";
constexpr std::string_view k_mods_folder = "varneth-mods";

// Two ways to match, as one file can be reached by two names: with real.vmod listed by path, a
// symlink link.vmod has another key but the same canonical path. An absent path on either side
// leaves just the key to decide.
bool is_listed(std::vector<BrowserFile> const& listed, std::string const& key, std::optional<fs::path> const& canonical) {
    return std::any_of(listed.begin(), listed.end(), [&](BrowserFile const& file) {
        return file.key == key || (canonical && file.path && *file.path == *canonical);
    });
}

// The folder's files by name; none for a missing or unreadable folder.
std::vector<fs::path> folder_files(fs::path const& folder) {
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) paths.push_back(it->path());
    // Directory order is unspecified; sorting keeps the choice of the later twin, and the text
    // compared for changes, the same from one read to the next.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

std::vector<BrowserFile> browser_files(fs::path const& home, std::vector<Entry> const& entries) {
    std::vector<BrowserFile> files;
    for (auto const& entry : entries) {
        BrowserFile file{entry.file, std::nullopt};
        std::error_code error;
        // Only content paths are ever joined to the home.
        if (is_content_folder(entry.file)) {
            auto canonical = fs::canonical(home / entry.file, error);
            if (!error) file.path = std::move(canonical);
        }
        // An entry whose path is outside the content folders or doesn't resolve still goes in, as
        // its key alone can match a file.
        files.push_back(std::move(file));
    }
    return files;
}

std::optional<ModFileEntry> installed_mod_entry(std::vector<BrowserFile> const& listed, fs::path const& home,
                                                std::string_view folder, fs::path const& path) {
    auto name = path.filename().string();
    if (name.empty() || !base::is_valid_utf8(name)) return std::nullopt;
    ModFileEntry entry;
    entry.key = std::string(folder) + "/" + name;
    std::error_code error;
    std::optional<fs::path> canonical;
    if (auto resolved = fs::canonical(path, error); !error) canonical = std::move(resolved);
    // is_regular_file follows symlinks, so a link to a mod passes it and only the canonical path
    // can show that the target is listed. A folder named folder.vmod stops here.
    if (!fs::is_regular_file(path, error) || is_listed(listed, entry.key, canonical)) return std::nullopt;

    auto package = mod_package::files::check_package_layout(path);
    std::optional<std::string> legacy;
    // Asked only after the layout check failed, so a record never has both a package and the
    // legacy mark.
    if (!package) legacy = mod_package::files::legacy_inject_mod_id(path);
    auto stem = path.stem().string();
    if (package) {
        entry.icon = package->icon;
        for (auto const& internal : package->manifest.internals) entry.internals.push_back(internal.path);
        entry.id = package->manifest.id;
        entry.name = package->manifest.name;
        entry.authors = package->manifest.authors;
        entry.package = ModFileEntry::Package{package->manifest.version, package->manifest.native.has_value()};
    } else {
        entry.layout_message = package.error();
        entry.id = legacy ? *legacy : base::utf8_lossy(stem);
    }
    bool native_folder = folder == k_native_folder;
    bool vmod = path.extension() == ".vmod";
    // The origin is looked up by id, so the file must bear that id as its name: tools.vmod with id
    // tools can get its origin, copy.vmod with the same id gets none.
    if (native_folder && vmod && base::is_valid_utf8(stem) && stem == entry.id) {
        entry.origin = read_native_origin(home, entry.id);
    }
    entry.is_mod_package = vmod && (package || legacy);
    // Only the native folder's files are built, so only there is native code of the old
    // format a reason the build leaves a file out.
    entry.has_native_code = native_folder && !package && mod_package::native::package_has_native_code(path);
    entry.uses_legacy_inject = !package && legacy.has_value();
    return entry;
}

native_mods::ModRow mod_row(ModFileEntry const& entry) {
    native_mods::ModRow row;
    row.path = entry.key;
    row.key = entry.id;
    row.origin = entry.origin;
    row.active = entry.package.has_value();
    row.old_native_format = entry.has_native_code;
    row.uses_inject = entry.uses_legacy_inject;
    return row;
}

std::vector<ModFileEntry> native_mod_records(fs::path const& home, std::vector<Entry> const& entries) {
    auto listed = browser_files(home, entries);
    std::vector<ModFileEntry> records;
    for (auto folder : {k_native_folder, k_mods_folder}) {
        for (auto const& path : folder_files(home / folder)) {
            // An origin record describes its mod; it is no mod of its own.
            if (folder == k_native_folder && path.filename().string().ends_with(".origin.json")) continue;
            if (auto entry = installed_mod_entry(listed, home, folder, path)) records.push_back(std::move(*entry));
        }
    }
    // A file gives way to the browser's own install of its id and to an earlier file of
    // the same id (the native folder's come first), so of two twins only the later one
    // is told to go.
    std::set<std::string> named;
    for (auto const& entry : entries) {
        if (auto key = mod_key_from_install_path(entry)) named.insert(*key);
    }
    // insert reports false for an id already in the set. With two files of id tools and none in
    // the browser's list, the first gets false and the second true.
    for (auto& record : records) record.shares_id = !named.insert(record.id).second;
    return records;
}

mod_package::files::ListedPackageEntry listed_package_entry(ModFileEntry const& entry) {
    return {.install_path = entry.key,
            .key = entry.id,
            .layout_message = entry.layout_message,
            .icon = entry.icon,
            .uses_removed_inject = entry.uses_legacy_inject,
            .shares_id = entry.shares_id,
            .old_native_format = entry.has_native_code};
}

std::string collect_instance_mods(fs::path const& home) {
    std::string text;
    for (auto name : {"varneth-mods.txt", "mod-browser.json"}) {
        auto read = base::read_whole_file(home / name);
        // The name is written even when the file can't be read, so a missing file and an empty one
        // give the same text.
        text += fmt::format("{}\n{}\n", name, read ? *read : std::string());
    }
    for (auto folder : {k_native_folder, k_mods_folder}) {
        for (auto const& path : folder_files(home / folder)) {
            auto name = path.filename().string();
            std::error_code error;
            auto size = fs::is_regular_file(path, error) ? fs::file_size(path, error) : 0;
            auto changed = fs::last_write_time(path, error).time_since_epoch().count();
            text += fmt::format("{}/{} {} {}\n", folder, name, error ? 0 : size, error ? 0 : changed);
            if (folder == k_native_folder && name.ends_with(".origin.json")) {
                auto read = base::read_whole_file(path);
                // Size and change time can stay the same across a quick rewrite, so the record's
                // own text is added too.
                if (read) text += *read + "\n";
            }
        }
    }
    return text;
}

}  // namespace varneth::mod_browser::github
