#include "content/native_projects/install_build.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/native_folders.hpp"
#include "content/native_mods/native_mod_folders.hpp"
#include "game/leases/folder_check.hpp"
#include "game/leases/publication_gate.hpp"
#include "game/versions/installed_versions.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace {

namespace fs = std::filesystem;
using native_prebuilt::PrebuiltMod;

void remove_build_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}  // namespace

Result<void> install_native_build(std::string const& base, std::string const& build_id, bool server,
                                  native_prebuilt::PrebuiltBuild const& built, nlohmann::ordered_json record,
                                  std::span<PrebuiltMod const> mods, std::span<std::size_t const> order) {
    // Shared with installs and imports, refused while a clean-up or a removal runs, so
    // the build is never published into a folder that is being taken away.
    auto gate = TRY(leases::acquire_publication_gate(native_mods::launcher_home_canonical()));
    auto const kind = server ? native_mods::BuildKind::Server : native_mods::BuildKind::Client;
    auto final_folder = native_mods::native_builds_dir(kind, build_id);
    auto staging = final_folder.parent_path() / fmt::format(".{}.partial", build_id);
    auto aside = final_folder.parent_path() / fmt::format(".{}.previous", build_id);
    remove_build_quietly(staging);
    TRY(base::create_folders(staging, FailureText::ReasonOnly));
    TRY(native_mods::mirror_folder(versions::version_dir(base), staging));
    std::error_code error;
    fs::remove(staging / ".installed", error);
    fs::remove(staging / ".auto-installed", error);
    auto program = staging / native_mods::build_binary_name(kind);
    fs::remove(program, error);
    if (auto copied = native_mods::clone_or_copy_file(built.program, program); !copied) {
        return fail(i18n::tr_with("The built game: {why}", {{"why", copied.error()}}));
    }
    for (auto const& library : built.libraries) {
        // A path ending in "." or ".." names a folder, not a library file.
        auto name = library.filename();
        if (name.empty() || name == "." || name == "..") {
            return fail("invalid library path");
        }
        fs::remove(staging / library.filename(), error);
        if (auto copied = native_mods::clone_or_copy_file(library, staging / library.filename()); !copied) {
            return fail("{}: {}", library.string(), copied.error());
        }
    }
    // Each library the build ships is listed with what its identity file says and its
    // own digest; one the caller's record named already is replaced.
    auto libraries = nlohmann::ordered_json::array();
    for (auto const& library : TRY(native_mods::read_library_identities(built.libraries))) {
        libraries.push_back({{"file", library.file},
                             {"sha256", library.sha256},
                             {"kind", library.kind},
                             {"mod", library.mod},
                             {"identity", library.identity}});
    }
    record["libraries"] = std::move(libraries);
    TRY(base::write_file_atomic(staging / "native-mods.json", record.dump()));
    for (auto index : order) {
        auto const& mod = mods[index];
        TRY(native_mods::mod_uses_entries(mod.cargo.folder, staging / "varneth-native-mods" / mod.manifest.id));
    }
    if (auto cancelled = native_mods::check_build_cancelled(); !cancelled) {
        remove_build_quietly(staging);
        return cancelled;
    }

    remove_build_quietly(aside);
    bool had_old = fs::exists(fs::symlink_status(final_folder));
    if (had_old) {
        fs::rename(final_folder, aside, error);
        if (error) {
            return fail("{}: {}", final_folder.string(), error.message());
        }
    }
    auto put_back = [&] {
        if (had_old) {
            remove_build_quietly(final_folder);
            std::error_code ignored;
            fs::rename(aside, final_folder, ignored);
        }
    };
    fs::rename(staging, final_folder, error);
    if (error) {
        put_back();
        return fail("{}: {}", final_folder.string(), error.message());
    }
    // A clean-up that holds one of the game's own folders in it must finish before the
    // build counts as installed; until then it stays without its marker.
    if (auto usable = leases::storage_roots_report(final_folder); !usable) {
        remove_build_quietly(aside);
        return usable;
    }
    if (auto marked = base::write_file_atomic(final_folder / ".installed", ""); !marked) {
        put_back();
        return marked;
    }
    remove_build_quietly(aside);
    return {};
}


}  // namespace varneth::native_projects
