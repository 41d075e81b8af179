#include "content/native_projects/discovery.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/native_trust.hpp"
#include "content/native_projects/native_projects.hpp"
#include "mod_api_gen/source/staging.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

Result<void> remove_tree(fs::path const& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        return fail(error.message());
    }
    return {};
}

}  // namespace

Result<fs::path> export_native_catalog(fs::path const& game, fs::path const& output) {
    // The caller's folder must be new: nothing of another catalogue is mixed in.
    if (::mkdir(output.c_str(), 0777) != 0) {
        return fail(base::system_error_text(errno));
    }
    for (auto name : {"internals.json", "points.json"}) {
        std::error_code error;
        fs::copy_file(game / name, output / name, error);
        if (error) {
            return fail(error.message());
        }
    }
    return output;
}

std::string source_unavailable_text(std::string_view revision, std::string_view error) {
    return i18n::tr_with("E_INTERNAL_SOURCE_UNAVAILABLE: internals sync needs the source for {revision}. It is not "
                         "cached and could not be downloaded: {error}",
                         {{"revision", revision}, {"error", error}});
}

Result<DiscoveredProject> discover_native_project(fs::path const& folder, GameSourcePlace const& place) {
    if (!native_mods::native_trust_setting()) {
        return fail(std::string(i18n::tr("Native mods run inside your game with your rights; mixins compile code into "
                                         "the game. Allow native mods in Settings, Storage, or pass "
                                         "--trust-native-code.")));
    }
    auto lock = native_mods::lock_native_build(native_mods::launcher_home_canonical());
    if (!lock) {
        return fail(leases::native_cache_error_text(lock.error()));
    }
    TRY(native_mods::reset_native_build_log());
    auto project = TRY(read_native_project(folder));
    if (!project) {
        return fail(std::string("not a native mod project"));
    }
    auto manifest = mod_package::manifest::manifest_from_text(TRY(base::read_whole_file(folder / "varneth-mod.toml")));
    if (!manifest || !manifest->native) {
        return fail(std::string("not a native mod project"));
    }
    auto const& native = *manifest->native;
    auto const& revision = native.varneth;
    if (!native.mixin.empty() || !native.module.empty() || !native.bridge.empty() || !native.state.empty()) {
        // A mod that patches the game needs its own copy with the mixins tool's
        // changes applied; the tool's apply run comes with the mixins road.
        return fail(std::string(
            i18n::tr("Discovering a native mod project that changes the game's code isn't built yet.")));
    }
    auto discovery = native_mods::native_folder() / "internals-sync" / revision;
    auto final_folder = discovery / "game";
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(final_folder / ".discovery-ready", error))) {
        return DiscoveredProject{final_folder, std::move(*lock)};
    }
    auto source = fetch_game_source(place, revision, [] { return native_mods::check_build_cancelled(); });
    if (!source) {
        return fail(source_unavailable_text(revision, source.error()));
    }
    auto fresh = discovery / "game.new";
    TRY(remove_tree(fresh));
    TRY(native_mods::mirror_folder(*source, fresh));
    auto staged = mod_api_gen::stage_game_source(fresh, fresh / "points.json", fresh / "internals.json", false,
                                                 revision, [](std::string_view line) {
                                                     (void)native_mods::append_native_build_log(line);
                                                 });
    if (!staged) {
        return fail(staged.error());
    }
    TRY(base::write_file_atomic(fresh / ".discovery-ready", ""));
    TRY(remove_tree(final_folder));
    fs::rename(fresh, final_folder, error);
    if (error) {
        return fail(error.message());
    }
    return DiscoveredProject{final_folder, std::move(*lock)};
}

}  // namespace varneth::native_projects
