// What a file dropped on the window or named to an import command is: a pack to add
// to an instance (resource, shader or data pack), a shared instance to import as an
// instance of its own, a Minecraft: Java Edition modpack for pack porting, or a
// Varneth game build; and which entries of a shared instance's archive are copied.
// Guarantees: only reads; archives are opened through the checked intake, so an
// archive that lies about its size is refused before it is parsed.
// Thread rule: any thread (the window's import worker, one file at a time).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"

namespace varneth::archives {
class ZipArchive;
}

namespace varneth::mod_browser::installs {

// A pack archive (.zip, .mrpack, .vshader) opened with the pack intake's size and
// directory checks, from one open of the file: the archive reads the descriptor the
// checks read. Failures name the file: "{file name}: {error}".
Result<std::shared_ptr<archives::ZipArchive>> open_pack_archive(std::filesystem::path const& path);

// A Modrinth pack (`.mrpack`) opened once through the checked intake, with its index
// read: what its classification, its requirements and its import all read, so the
// file is proven once and the same open file is read to the end, however the path
// changes meanwhile.
struct MrpackArchive {
    std::filesystem::path path;
    std::shared_ptr<archives::ZipArchive> archive;
    // Shared, so the header needs only the JSON library's declarations.
    std::shared_ptr<nlohmann::ordered_json const> index;
};

// `open_pack_archive`'s failures, then `read_mrpack_index`'s.
Result<MrpackArchive> open_mrpack_archive(std::filesystem::path const& path);

enum class ImportKind { ResourcePack, ShaderPack, SharedInstance, JavaModpack, DataPack, GameBuild };

// A file classified for import: its kind, and for a `.mrpack` the pack as its
// classification opened it, for the import to go on with (on another thread too, once
// this one lets it go: an open archive is read by one thread at a time).
struct ImportFile {
    std::filesystem::path path;
    ImportKind kind;
    std::optional<MrpackArchive> mrpack;
};

// The kind of the file, or the sentence the user reads: among others "{name} is
// neither a pack, a shared instance nor a game build: nothing in it that Varneth
// reads.", "{name} can't be imported: drop a .mrpack, a .zip, a .vshader or a Varneth
// game build." and, for the old native-mod format, a sentence that says so. The
// extension is compared without its dot and in ASCII lower case.
Result<ImportFile> classify_import_file(std::filesystem::path const& path);

// Whether every entry is taken, or only the game folder's own files and folders.
enum class TakeEvery { No, Yes };

// Where the archive entry `name` ("/"-separated) of a shared instance goes in
// `destination`, or nothing when it is not copied: folder entries, names that are
// not plain relative paths and `mod-browser.json` never are.
std::optional<std::filesystem::path> shared_instance_entry_target(std::filesystem::path const& destination,
                                                                 std::string_view name, TakeEvery every);

}  // namespace varneth::mod_browser::installs
