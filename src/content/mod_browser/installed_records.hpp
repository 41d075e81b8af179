// One item of installed content in an instance's `mod-browser.json`, and the rules on
// the content paths such items name.
//
// `mod-browser.json` is read leniently around the strict entry reader: an entry the
// reader refuses is dropped without a word, and an entry whose `file` lies outside the
// pack and mod folders is dropped with a warning line, so that no record can point an
// install or a removal outside those folders.
// Thread rule: pure functions; `read_installed` writes its warnings to the stream given.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::mod_browser {

enum class SourceId { Modrinth, CurseForge, Varneth };

enum class Kind { ResourcePack, Modpack, Mod, Shader, DataPack };

struct InstalledEntry {
    SourceId source = SourceId::Modrinth;
    std::string project;
    std::string slug;
    std::string title;
    Kind kind = Kind::Mod;
    std::string version;
    std::string number;
    // Relative to the instance's game folder, "/" between parts.
    std::string file;
    std::string checksum;
    std::string page;
    bool dependency = false;
    std::optional<std::string> verdict;
    std::vector<std::string> skipped;
    std::vector<std::string> namespaces;

    bool operator==(InstalledEntry const&) const = default;
};

// From an object (a key given twice: the later value) or an array in field order.
Result<InstalledEntry> read_installed_entry(nlohmann::ordered_json const& value);
Result<SourceId> read_source_id(nlohmann::ordered_json const& value);
Result<Kind> read_kind(nlohmann::ordered_json const& value);

// The entries of a `mod-browser.json` text that can be used, in file order. Fails only
// when the text is no JSON or holds no "entries" array.
Result<std::vector<InstalledEntry>> read_installed(std::string_view text, std::ostream& warnings);

// Whether a relative path names something inside a content folder ("mods",
// "resourcepacks", "shaderpacks", "varneth-mods", "varneth-native-mods"): that folder,
// then at least one more part, every part a plain name (no root, no leading ".", no
// "..", no backslash). Only such paths may be renamed, switched or removed.
bool is_content_path(std::string_view file);

// The first entry whose `project` or `slug` is exactly the text.
std::optional<InstalledEntry> find_installed_entry(std::vector<InstalledEntry> const& entries, std::string_view text);

// <game>/<file>.disabled, or nothing when the file is no content path.
std::optional<std::filesystem::path> disabled_path(std::filesystem::path const& game, InstalledEntry const& entry);

// Whether the item is on: anything but a mod always is; a mod is off only when its
// disabled path is a regular file.
bool content_enabled(std::filesystem::path const& game, InstalledEntry const& entry);

}  // namespace varneth::mod_browser
