/*
 * Decides what a file is from its extension first and, for archives, from the entry names inside,
 * testing the most telling marks before the vaguer ones. Archives are opened through one helper
 * that puts the file name into its failures. A .mrpack stays open and travels on in the result,
 * while the other archives are closed again once their kind is known.
 */
#include "content/mod_browser/installs/import_kinds.hpp"

#include <fcntl.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "content/mod_browser/mrpack_index.hpp"
#include "content/mod_browser/mrpack_paths.hpp"
#include "content/native_mods/game_program.hpp"
#include "port_pack/port_paths.hpp"
#include "archives/zip_intake.hpp"
#include "shader_api/pack_files.hpp"

namespace varneth::mod_browser::installs {

namespace fs = std::filesystem;

namespace {

// The closing slash keeps the match to folders: "config/a.toml" counts, "config.txt" doesn't.
constexpr std::string_view k_game_folders_with_slash[] = {"resourcepacks/", "shaderpacks/", "varneth-mods/", "config/"};

bool any_starts_with(std::vector<std::string> const& names, std::string_view prefix) {
    for (auto const& name : names) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// Compares the full name, so it finds an entry at the archive's root: "pack.mcmeta" matches,
// "mypack/pack.mcmeta" doesn't.
bool has_entry(std::vector<std::string> const& names, std::string_view wanted) {
    for (auto const& name : names) {
        if (name == wanted) {
            return true;
        }
    }
    return false;
}

// The order of the tests settles archives that fit several kinds. A root pack.mcmeta outranks
// manifest.json, so a resource pack that happens to hold such a file isn't taken for a modpack.
Result<ImportKind> classify_zip(fs::path const& path, std::string const& name) {
    auto archive = TRY(open_pack_archive(path));
    auto const& names = archive->names();
    bool pack_meta = has_entry(names, "pack.mcmeta");
    if (has_entry(names, "manifest.json") && !pack_meta) {
        return ImportKind::JavaModpack;
    }
    // A failure of the search itself ends the classification; finding no root only moves on to the
    // next test.
    if (!pack_meta && TRY(port_pack::find_prism_root(names))) {
        return ImportKind::JavaModpack;
    }
    if (pack_meta) {
        // One entry under "data/" makes it a data pack, even if the archive also holds resources.
        return any_starts_with(names, "data/") ? ImportKind::DataPack : ImportKind::ResourcePack;
    }
    if (any_starts_with(names, "shaders/")) {
        return ImportKind::ShaderPack;
    }
    // The weaker signs of a shared instance come after the pack tests, since "shaders/" or
    // pack.mcmeta says more about an archive than a loose game file does.
    for (auto const& entry : names) {
        if (mod_browser::is_game_folder_file(entry)) {
            return ImportKind::SharedInstance;
        }
    }
    if (any_starts_with(names, "saves/")) {
        return ImportKind::SharedInstance;
    }
    for (auto folder : k_game_folders_with_slash) {
        if (any_starts_with(names, folder)) {
            return ImportKind::SharedInstance;
        }
    }
    // Tried last, when no entry name has decided; this check goes back to the path and not to the
    // open archive.
    if (native_mods::check_game_program_file(path)) {
        return ImportKind::GameBuild;
    }
    return fail("{} is neither a pack, a shared instance nor a game build: nothing in it that Varneth reads.", name);
}

ImportKind mrpack_kind(MrpackArchive const& pack) {
    auto dependencies = pack.index->find("dependencies");
    if (dependencies != pack.index->end() && dependencies->is_object()) {
        for (auto const& [key, value] : dependencies->items()) {
            // Any dependency besides the game makes it a Java modpack: {"minecraft"} alone gives a
            // shared instance, {"minecraft", "fabric-loader"} a modpack. A missing or non-object
            // "dependencies" also gives a shared instance.
            if (key != "minecraft") {
                return ImportKind::JavaModpack;
            }
        }
    }
    return ImportKind::SharedInstance;
}

// A `.vshader` file is a shader pack when its manifest reads; one that carries a
// resource pack's `pack.mcmeta` and no shader manifest is a resource pack.
Result<ImportKind> classify_vshader(fs::path const& path) {
    auto archive = TRY(open_pack_archive(path));
    if (has_entry(archive->names(), "pack.mcmeta") && !has_entry(archive->names(), "varneth-shaders.toml")) {
        return ImportKind::ResourcePack;
    }
    // Only success matters here; the manifest is discarded, and a failure becomes the answer for
    // the file.
    TRY(shader_api::find_pack_manifest(path));
    return ImportKind::ShaderPack;
}

}  // namespace

Result<std::shared_ptr<archives::ZipArchive>> open_pack_archive(fs::path const& path) {
    // File names needn't be valid UTF-8, so the name is converted before it goes into a message.
    auto name = base::utf8_lossy(path.filename().string());
    auto file = base::open_regular_file(path, FailureText::ReasonOnly);
    if (!file) {
        return fail("{}: {}", name, file.error());
    }
    // The open file is handed over to the archive, so the path isn't opened a second time.
    auto archive = archives::open_zip_checked(std::move(*file));
    if (!archive) {
        return fail("{}: {}", name, archive.error());
    }
    return *archive;
}

Result<MrpackArchive> open_mrpack_archive(fs::path const& path) {
    auto archive = TRY(open_pack_archive(path));
    // The index is read while the archive is still held here, before both move into the result.
    auto index = std::make_shared<nlohmann::ordered_json const>(TRY(mod_browser::read_mrpack_index(*archive)));
    return MrpackArchive{path, std::move(archive), std::move(index)};
}

Result<ImportFile> classify_import_file(fs::path const& path) {
    std::string name = base::utf8_lossy(path.filename().string());
    // "Pack.ZIP" gives ".ZIP", then "ZIP", then "zip"; "game.tar.gz" gives "gz", as only the last
    // part counts.
    std::string extension = path.extension().string();
    if (extension.starts_with('.')) {
        extension.erase(0, 1);
    }
    extension = base::ascii_lower(extension);
    // Accepted by name alone, without opening the file, so a damaged one isn't noticed here.
    if (extension == "gz" || extension == "exe" || extension == "tgz") {
        return ImportFile{path, ImportKind::GameBuild, std::nullopt};
    }
    if (extension == "zip") {
        auto kind = TRY(classify_zip(path, name));
        return ImportFile{path, kind, std::nullopt};
    }
    if (extension == "mrpack") {
        auto pack = TRY(open_mrpack_archive(path));
        auto kind = mrpack_kind(pack);
        return ImportFile{path, kind, std::move(pack)};
    }
    if (extension == "vshader") {
        auto kind = TRY(classify_vshader(path));
        return ImportFile{path, kind, std::nullopt};
    }
    if (extension == "vnmod") {
        return fail(i18n::tr_with("{name} is a native mod in the old .vnmod format, which this Varneth no longer loads. "
                                  "Install its current version from the Mods page, or ask its author to republish it "
                                  "as .vmod.",
                                  {{"name", name}}));
    }
    // Files with another extension, or none, are judged by their content.
    if (native_mods::check_game_program_file(path)) {
        return ImportFile{path, ImportKind::GameBuild, std::nullopt};
    }
    return fail("{} can't be imported: drop a .mrpack, a .zip, a .vshader or a Varneth game build.", name);
}

std::optional<fs::path> shared_instance_entry_target(fs::path const& destination, std::string_view name,
                                                     TakeEvery every) {
    // Only translates the caller's choice into the option type of override_destination, which does
    // the path checks.
    return mod_browser::override_destination(destination, name,
                                              every == TakeEvery::Yes ? mod_browser::AnyPath::Yes : mod_browser::AnyPath::No);
}

}  // namespace varneth::mod_browser::installs
