// One item of installed content in an instance's `mod-browser.json`, and the rules on
// the content paths such items name.
//
// `mod-browser.json` is read leniently around the strict entry reader: an entry the
// reader refuses is dropped alone. An entry whose `file` lies outside the pack and mod
// folders is kept out of what the readers return, with a line on standard error, so it
// never reaches the disk; but the writer puts it back as it stood, so no write loses
// it. Every path an entry names still goes through `is_content_folder` first.
// Writing takes the home's install lock and replaces the file whole; so does every
// change of the selected list `varneth-mods.txt`.
// Thread rule: the readers are pure or read without a lock; the writers take the home's
// install lock (re-entrant for the thread that holds it).
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_browser {

enum class SourceId { Modrinth, CurseForge, Varneth };

enum class EntryKind { ResourcePack, Modpack, Mod, Shader, DataPack };

struct Entry {
    SourceId source = SourceId::Modrinth;
    std::string project{};
    std::string slug{};
    std::string title{};
    EntryKind kind = EntryKind::Mod;
    std::string version{};
    std::string number{};
    // Relative to the instance's game folder, "/" between parts.
    std::string file;
    std::string checksum{};
    std::string page{};
    bool dependency = false;
    std::optional<std::string> verdict{};
    std::vector<std::string> skipped{};
    std::vector<std::string> namespaces{};

    bool operator==(Entry const&) const = default;
};

// From an object (a key given twice: the later value) or an array in field order.
Result<Entry> read_installed_entry(nlohmann::ordered_json const& value);
Result<SourceId> read_source_id(nlohmann::ordered_json const& value);
Result<EntryKind> read_kind(nlohmann::ordered_json const& value);

// The entries of a `mod-browser.json` text that read, in file order, but for those
// outside the content folders. Fails only when the text is no JSON or holds no
// "entries" array.
Result<std::vector<Entry>> parse_installed(std::string_view text);

// The entries of the home's `mod-browser.json`; empty when it is missing or unreadable,
// an unreadable one told on standard error (`base::tell_damaged_record`).
std::vector<Entry> read_installed(std::filesystem::path const& home);

// The entry's own JSON form, keys in field order, `verdict` left out when absent and
// `skipped` and `namespaces` when empty.
nlohmann::ordered_json installed_entry_json(Entry const& entry);
std::string_view source_id_word(SourceId source);
std::string_view kind_word(EntryKind kind);

// Writes the whole list under the home's install lock, through
// ".mod-browser.json.{pid}-{n}.part"; "{path}: {error}" on failure, the old file kept.
Result<void> write_installed(std::filesystem::path const& home, std::vector<Entry> const& entries);

// The entry's key in `varneth-mods.txt`: "varneth-mods/{key}[.vmod]" or
// "varneth-native-mods/{key}.vmod"; nothing for any other file.
std::optional<std::string> mod_key_from_install_path(Entry const& entry);

// Whether a mod key or a path inside a game folder names a native mod package:
// "varneth-native-mods/" and a name ending in ".vmod" (bytes, case counts; the older
// ".vnmod" is not one).
bool is_native_mod_package_path(std::string_view path);

// Drops every "mod.{key}" line of the keys from the home's `varneth-mods.txt` and, when
// adding, appends "mod.{key}:true" for each, under the home's install lock.
enum class ModsListChange { Remove, Add };
Result<void> update_mods_list(std::filesystem::path const& home, std::vector<std::string> const& keys,
                              ModsListChange change);
// The same for one key.
Result<void> set_in_mods_list(std::filesystem::path const& home, std::string const& key, ModsListChange change);

// Whether a relative path names something inside a content folder ("mods",
// "resourcepacks", "shaderpacks", "varneth-mods", "varneth-native-mods"): that folder,
// then at least one more part, every part a plain name (no root, no empty part, no ".",
// no "..", no backslash). Only such paths may be renamed, switched or removed.
bool is_content_folder(std::string_view file);

// The first entry of that source and project id.
std::optional<Entry> find_installed(std::vector<Entry> const& entries, SourceId source, std::string_view project);

// Whether the entry's file is a content path that is not there (a final link is not
// followed). A path that can't be examined, or no content path, is not missing.
bool installed_file_missing(std::filesystem::path const& home, Entry const& entry);

// Whether the entry's file is missing and so is its ".disabled" twin: the content is gone
// from the disk, not only switched off. Neither can be examined: not gone.
bool installed_content_gone(std::filesystem::path const& home, Entry const& entry);

// The first entry whose `project` or `slug` is exactly the text.
std::optional<Entry> find_installed_entry(std::vector<Entry> const& entries, std::string_view text);

// <game>/<file>.disabled, or nothing when the file is no content path.
std::optional<std::filesystem::path> disabled_path(std::filesystem::path const& game, Entry const& entry);

// Whether the item is on: anything but a mod always is; a mod is off only when its
// disabled path is a regular file.
bool content_enabled(std::filesystem::path const& game, Entry const& entry);

}  // namespace varneth::mod_browser
