#include "content/native_projects/discovery.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/files.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/native_trust.hpp"
#include "content/native_mods/tool_runner.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_prebuilt/mixins_patch.hpp"
#include "content/native_projects/mixins_revision.hpp"
#include "content/native_projects/native_projects.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "game/leases/storage_error.hpp"
#include "mod_api_gen/game_modules.hpp"
#include "mod_api_gen/source/staging.hpp"
#include "mod_package/manifest/entry_name.hpp"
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

// The varneth-mixins program of `revision` that discovery applies a project's rows
// with: built once from the tool's repository at that commit with the pinned Cargo
// (its own lock file, the lowest priorities) into native/tools/{first 12 digits}, then
// marked used at every discovery so the cache clean-up keeps it.
Result<fs::path> build_mixins_tool(native_toolchain::RustToolchain const& toolchain, std::string const& revision,
                                   releases::CodeHost const& host) {
    // The revision names a folder and Cargo's --rev: only a commit id may.
    if (!is_commit_id(revision)) {
        return fail(i18n::tr_with("The mixins tool revision {rev} is not a commit id.", {{"rev", revision}}));
    }
    auto tools = native_mods::native_folder() / "tools" / revision.substr(0, 12);
    auto program = native_prebuilt::mixins_tool_program(tools);
    if (!fs::is_regular_file(program)) {
        auto command =
            native_toolchain::pinned_toolchain_env(toolchain, native_toolchain::toolchain_cargo_path(toolchain));
        command.priority = native_mods::ToolPriority::Lowest;
        native_toolchain::cargo_target_config(toolchain, command);
        for (auto argument : {std::string("install"), std::string("--locked"), std::string("--git"),
                              fmt::format("{}/{}", host.web, k_mixins_repository), std::string("--rev"), revision,
                              std::string("--root"), tools.string(), std::string("varneth-mixins-cli")}) {
            command.args.push_back(std::move(argument));
        }
        TRY(native_mods::run_build_command(std::move(command), "Building varneth-mixins"));
    }
    if (auto marked = leases::touch_last_used(tools); !marked) {
        return fail(leases::native_cache_error_text(marked.error()));
    }
    return program;
}

// The project's own patched copy of the game: its files and rows handed to the
// varneth-mixins tool, which applies them to a fresh copy of the source (module lists
// written in) and writes the result into `fresh`.
Result<void> apply_project_mixins(NativeProject const& project, std::string const& tool_revision,
                                  GameSourcePlace const& place, fs::path const& source, fs::path const& discovery,
                                  fs::path const& fresh) {
    auto incoming = discovery / "mixins.incoming";
    TRY(remove_tree(incoming));
    TRY(base::create_folders(incoming, FailureText::ReasonOnly));
    auto mod = TRY(native_prebuilt::read_prebuilt_mod(project.folder));
    TRY(native_prebuilt::write_mixin_mod(mod, incoming / project.name, mod.manifest.native->varneth));

    auto workspace = discovery / "mixins.source";
    if (auto removed = remove_tree(workspace); !removed) {
        return fail("{}: {}", workspace.string(), removed.error());
    }
    auto filled = [&]() -> Result<void> {
        TRY(native_mods::mirror_folder(source, workspace));
        return mod_api_gen::expand_game_module_files(workspace);
    }();
    if (!filled) {
        std::error_code ignored;
        fs::remove_all(workspace, ignored);
        return fail(filled.error());
    }

    auto applied = [&]() -> Result<void> {
        auto toolchain = TRY(native_toolchain::ensure_pinned_toolchain());
        auto program = TRY(build_mixins_tool(toolchain, tool_revision, place.host));
        return native_mods::run_build_command(
            native_toolchain::mixins_apply_command(toolchain, program, workspace, incoming, fresh), "varneth-mixins");
    }();
    if (!applied) {
        return fail("{}: {}", project.name, applied.error());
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
    // Loop rows fill published slots and change no game code; the other rows do, so
    // such a project gets a patched copy of its own, made again on every call since
    // its files may have changed.
    bool const patches = !native.mixin.empty() || !native.module.empty() || !native.bridge.empty() ||
                         !native.state.empty();
    auto discovery = native_mods::native_folder() / "internals-sync" / revision;
    if (patches) {
        // The id names folders of the data folder: only a plain mod id may.
        if (!mod_package::manifest::is_valid_mod_id(project->name)) {
            return fail(i18n::tr_with("{id}: a mod id is 1 to 64 characters of a-z, 0-9 and _.",
                                      {{"id", project->name}}));
        }
        discovery = discovery / "modules" / project->name;
    }
    auto final_folder = discovery / (patches ? "module-game" : "game");
    std::error_code error;
    if (!patches && fs::is_regular_file(fs::symlink_status(final_folder / ".discovery-ready", error))) {
        return DiscoveredProject{final_folder, std::move(*lock)};
    }
    auto source = fetch_game_source(place, revision, [] { return native_mods::check_build_cancelled(); });
    if (!source) {
        return fail(source_unavailable_text(revision, source.error()));
    }
    auto fresh = discovery / "game.new";
    TRY(remove_tree(fresh));
    if (patches) {
        auto tool = native.mixins.empty() ? std::string(k_builtin_mixins_revision) : native.mixins;
        TRY(apply_project_mixins(*project, tool, place, *source, discovery, fresh));
    } else {
        TRY(native_mods::mirror_folder(*source, fresh));
    }
    // Every collected internal is marked deprecated: the internals sync finds what a mod
    // uses by the warnings those marks give.
    // Phase timings go to the build log: standard output holds only the command's reply.
    auto staged = mod_api_gen::stage_game_source(fresh, fresh / "points.json", fresh / "internals.json", true,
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
