// (Namespace `instance_export`: `export` is a keyword of the language.)
// Sharing an instance as one archive: a `.mrpack` (Modrinth's modpack format) or a
// plain `.zip` of the game folder's shareable files: the option files, resource and
// shader packs, Varneth mods, configuration and the worlds the user picked. Never logs,
// screenshots, account data or the player's identity: each world goes without its
// per-player folders, its `level.dat` without the player's UUIDs, and `options.txt`
// without the last server joined. In a `.mrpack`, resource packs that came unchanged
// from Modrinth are listed by their download instead of being copied.
// A Minecraft: Java Edition instance shares what its game plays too: its `mods`
// folder, and in a `.mrpack` its Minecraft version and mod loader as the pack's
// dependencies and its mods, resource and shader packs from Modrinth by their
// download, so that importing the pack as a Java instance makes the same game again.
// Anything in the walked folders that is neither a file nor a folder (a FIFO, a
// socket, a device) is passed over, and the report says so.
//
// Guarantees: the output path receives only a complete archive, written under a
// temporary name of this run beside it and renamed into place; no other file is
// touched, and a failed export leaves nothing behind. What already stands at the
// output is replaced only when the request says so, and never a folder. An export
// never goes inside the instance it shares nor inside the launcher's data folders
// (links resolved on both sides), where it could take the place of a game or launcher
// file, but for the exports folder kept there for it. Symbolic links are followed only
// while they stay inside the instance's folder: a link to ~/.ssh or anywhere else
// outside is left out, so nothing outside the instance ends up in a shared archive.
// Thread rule: the caller's thread; takes no lock. The resolver may wait on Modrinth.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "game/instances/instance_records.hpp"

namespace varneth::instance_export {

namespace fs = std::filesystem;

enum class ExportFormat { Mrpack, Zip };

// One file listed by its Modrinth download in a `.mrpack`: a resource pack, or in a
// Java instance's export also a mod or a shader pack.
struct ListedFile {
    // Relative to the home folder, as the mod browser recorded it.
    std::string path;
    std::string download;
    std::string sha1;
    std::string sha512;
    std::uint64_t file_size = 0;
    mod_browser::EntryKind kind = mod_browser::EntryKind::ResourcePack;
    // Installed only because another entry needs it: the index says so with
    // "dependency": true, which the import writes back into the browser's record.
    bool dependency = false;
};

// A Modrinth file as the version lookup gives it.
struct ModrinthFile {
    std::string url;
    std::optional<std::string> sha1;
    std::optional<std::string> sha512;
    std::uint64_t size = 0;
};

// Looks up the file of an installed entry's Modrinth version whose SHA-512 matches the
// entry's checksum; nothing when there is none or the lookup fails.
using Resolver = std::function<std::optional<ModrinthFile>(mod_browser::Entry const&)>;

// The lookup of the entry's version through Modrinth's API.
std::optional<ModrinthFile> modrinth_file_for_entry(mod_browser::Entry const& entry);

// Whether an export may take the place of what already stands at its output.
enum class Replace { No, Yes };

struct ExportRequest {
    fs::path home{};
    std::string name{};
    ExportFormat format = ExportFormat::Mrpack;
    // Folder names under `saves`.
    std::vector<std::string> worlds{};
    // Always empty for a zip.
    std::vector<ListedFile> listed{};
    fs::path output{};
    Replace replace = Replace::No;
    // A Java instance's game: its version and loader go into a `.mrpack`'s
    // dependencies, and its `mods` folder into the archive.
    std::optional<instances::JavaGame> java{};
};

struct ExportReport {
    fs::path path;
    std::vector<std::string> worlds;
    // Files written from the home folder (the index not counted).
    std::size_t copied = 0;
    std::size_t linked = 0;
    // A sentence for each thing passed over: "{path} is not a file or a folder: left
    // out." (the path as in the archive).
    std::vector<std::string> notes{};
};

// (archive name, source path) pairs.
using FileList = std::vector<std::pair<std::string, fs::path>>;

// Appends the files of `folder` (under `home`), sorted by name, leaving out hidden
// names at every depth and `leave_out` at the top; a folder that can't be listed adds
// nothing. Links leading outside `home` are left out; anything that is neither a file
// nor a folder is left out with a note in `notes`.
void collect_export_files(fs::path const& home, fs::path const& folder, std::vector<std::string_view> const& leave_out,
                          FileList& files, std::vector<std::string>& notes);

// Which of the home's installed entries a `.mrpack` may list by download: resource
// packs, and for a Java instance, whose importer fetches them back, also mods and
// shader packs.
enum class Listing { ResourcePacks, JavaGame };

// The entries of the home's `mod-browser.json` of those kinds that came unchanged from
// Modrinth and that the resolver can list by download.
std::vector<ListedFile> installed_browser_entries(fs::path const& home, Resolver const& resolver,
                                                  Listing listing = Listing::ResourcePacks);

// `exports` in the launcher's data folder: where the window puts exports, the one
// place inside the data folders an export may go.
fs::path exports_folder();

// "{name}.{ext}" in `folder` with the characters " * / : < > ? \ | replaced by "-", or
// "{name} ({n}).{ext}" for the first free n from 2.
fs::path free_export_path(fs::path const& folder, std::string_view name, ExportFormat format);

// The world under <home>/saves whose folder is `text`, else whose level name equals it
// ignoring ASCII case; "{name} has no world {text}." otherwise, `name` being the
// instance's display name.
Result<std::string> find_world(fs::path const& home, std::string_view name, std::string_view text);

// Refusals, each naming the output: "{path} names a folder: give the export a file
// name.", "{path} already exists: choose another name, or pass --replace to replace
// it.", "{path} is not a plain file, so an export can't replace it: choose another
// name.", "{path} is inside the folder of {name}: export to a folder of your own.",
// "{path} is inside the launcher's data folder: export to a folder of your own."
// (translated); "{name} has nothing to share yet: no settings, packs, mods or worlds."
// when the instance holds none, or "{name} has no settings, packs or mods to share, and
// no world was picked." when only worlds not asked for are there; then those of the
// files and of the writing.
Result<ExportReport> export_instance(ExportRequest const& request);

}  // namespace varneth::instance_export
