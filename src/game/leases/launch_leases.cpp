/*
 * Works out which folders a game command will use, marks them as recently used and takes a shared
 * lock on the record of each. `launch_leases` gathers the roots from the command, its environment
 * and its program, makes them canonical, adds their ancestors inside the launcher's data folder,
 * and drops duplicates before marking and leasing. The order matters: the working folder is leased
 * before its caches are marked, and the data folder is created before its path is resolved.
 * `prepare_game_launch` then decides whether a failure stops the launch or only becomes a warning.
 */
#include "game/leases/launch_leases.hpp"

#include <algorithm>

#include "base/env.hpp"
#include "base/files.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "mod_package/holder/data_home.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"
#include "game/leases/publication_gate.hpp"

namespace varneth::leases {

namespace fs = std::filesystem;

// The record is found through the opened folder and not through its spelling, so two paths to one
// folder share a record. Shared mode lets several games lease the same folder at once, while an
// exclusive holder makes this fail.
StorageResult<PathLease> lease_folder(mod_package::holder::RunRoot const& registry, fs::path const& folder) {
    auto handle = mod_package::holder::open_dir_handle(folder);
    if (!handle) {
        return tl::unexpected(error_with_path(folder, from_record_error(handle.error())));
    }
    auto record = mod_package::holder::open_path_record(registry, handle->get(), base::LockMode::Shared);
    if (!record) {
        return tl::unexpected(error_with_path(folder, from_record_error(record.error())));
    }
    return std::move(*record);
}

std::vector<fs::path> resources_folders(std::vector<std::string> const& args, fs::path const& working_folder) {
    std::vector<fs::path> folders;
    // Steps by one and not by pairs, so a value is also tried as an option. Writing the bound as
    // `at + 1` keeps an empty list from wrapping around and leaves out a last `--resources` that
    // has no value.
    for (std::size_t at = 0; at + 1 < args.size(); ++at) {
        if (auto folder = resources_argument(working_folder, args[at], args[at + 1])) {
            folders.push_back(std::move(*folder));
        }
    }
    return folders;
}

std::optional<std::filesystem::path> resources_argument(std::filesystem::path const& base, std::string_view option,
                                                        std::string_view value) {
    if (option != "--resources") {
        return std::nullopt;
    }
    return base / value;
}

StorageResult<std::vector<PathLease>> launch_leases(GameCommand const& command) {
    auto home = data_location::launcher_home();
    // 1. Varneth's data folder as the game will have it.
    std::optional<std::string> data_folder;
    // The command's own setting wins, and the inherited one is then not read. An empty value adds
    // no folder in step 7.
    if (auto change = command.own("VARNETH_HOME")) {
        data_folder = *change;
    } else if (auto inherited = data_location::varneth_home_variable()) {
        data_folder = inherited->string();
    }
    // 2. The runtime source: the command's own, or the program's folder when it lies
    // inside the launcher's data folder or the build folder (where native builds put
    // their game programs when the build folder was moved apart).
    std::optional<fs::path> runtime_source;
    if (auto own = command.own_value(k_runtime_source_variable)) {
        runtime_source = fs::path(*own);
    } else if (command.program.is_absolute() && command.program.has_parent_path()) {
        // Both sides are made canonical before they are compared, so a link in either path doesn't
        // hide that the program lies inside. A path that can't be resolved only means no runtime
        // source is found here; it doesn't fail the launch.
        auto parent = command.program.parent_path();
        if (auto real_parent = base::canonical_path(parent)) {
            for (auto const& root : {home, data_location::build_home()}) {
                auto real_root = base::canonical_path(root);
                if (real_root && lies_inside(*real_parent, *real_root)) {
                    runtime_source = parent;
                    break;
                }
            }
        }
    }
    // 3, 4. The working folder and the base roots.
    fs::path working = command.cwd.value_or(".");
    std::vector<fs::path> roots;
    auto direct = direct_game_command(command);
    if (!direct) {
        return tl::unexpected(NativeCacheError::io(direct.error()));
    }
    // Only a direct command that sets the runtime source itself is asked for its game folder, home
    // and development mods. Any other command adds just its `--resources` folders at this step.
    if (*direct && (*direct)->own_value(k_runtime_source_variable)) {
        auto args = mod_package::holder::data_home((*direct)->view());
        if (!args) {
            return tl::unexpected(NativeCacheError::io(args.error()));
        }
        roots.push_back(args->game_dir);
        roots.push_back(args->home);
        for (auto& folder : resources_folders(command.args, working)) {
            roots.push_back(std::move(folder));
        }
        for (auto const& folder : args->dev_mods) {
            roots.push_back(working / folder);
        }
    } else {
        roots = resources_folders(command.args, working);
    }
    // 5.
    auto registry = TRY(open_lease_registry(home));
    // Each early return below destroys this vector, which releases the leases taken so far.
    std::vector<PathLease> leases;
    // 6. The folder the game plays in.
    if (command.cwd) {
        // Leased before any mark is written, so a removal that needs this record exclusively can't
        // run while the marks are being made.
        auto folder = TRY(real_path(*command.cwd));
        leases.push_back(TRY(lease_folder(registry, folder)));
        // A cache folder that doesn't exist is no failure, but a link in its place stops the
        // launch with an error that names it.
        for (auto const* cache : {".varneth-cache", "wasm-cache", "cache"}) {
            auto marked = touch_last_used(folder / cache);
            if (!marked) {
                return tl::unexpected(error_with_path(folder / cache, marked.error()));
            }
        }
        // The Java jars the game's selected packages name are in use too; a package
        // that fails its check loads nothing, so it marks nothing.
        auto packages = mod_package::files::mod_package_roots(folder, mod_package::files::selected_mod_keys(folder), {});
        for (auto const& package : packages.paths) {
            auto checked = mod_package::files::check_package_layout(package);
            if (!checked || !packages.context.enabled.contains(checked->manifest.id)) {
                continue;
            }
            for (auto const& jar : checked->manifest.jar) {
                // Jars are stored by digest, so the file is `jars/<sha512>.jar` and its mark lies
                // beside it as `jars/.<sha512>.jar.last-used`.
                auto file = mod_package::holder::data_home_entry(jar.sha512, folder / "jars");
                if (auto marked = touch_last_used(file); !marked) {
                    return tl::unexpected(error_with_path(file, marked.error()));
                }
            }
        }
        // Added again although already leased, so that it gets its own mark and its ancestors are
        // considered. The second shared lease doesn't conflict with the first.
        roots.push_back(folder);
    }
    // 7.
    if (data_folder && !data_folder->empty()) {
        // Must come before `real_path`, which fails on a folder that doesn't exist.
        if (auto made = base::create_folders(*data_folder, FailureText::ReasonOnly); !made) {
            return tl::unexpected(error_with_path(*data_folder, NativeCacheError::io(made.error())));
        }
        roots.push_back(TRY(real_path(*data_folder)));
    }
    // 8.
    if (runtime_source) {
        auto source = TRY(real_path(*runtime_source));
        // The root folder is its own parent, so the comparison keeps it from being added twice.
        if (source.has_parent_path() && source != source.parent_path()) {
            roots.push_back(source.parent_path());
        }
        roots.push_back(source);
    }
    // 9, 10. Everything canonical; folders inside the launcher's data folder bring
    // their ancestors below it (a version brings `versions`).
    auto real_home = TRY(real_path(home));
    std::vector<fs::path> all;
    for (auto const& root : roots) {
        all.push_back(TRY(real_path(root)));
    }
    // The count is fixed before the loop because ancestors are appended to the same vector; they
    // need no walk of their own. `root` is a copy, since an append may move the elements.
    for (std::size_t at = 0, count = all.size(); at < count; ++at) {
        auto root = all[at];
        if (!lies_inside(root, real_home) || root == real_home) {
            continue;
        }
        // For `versions/v1/bin` below the data folder this adds `versions/v1` and `versions`, then
        // stops before the data folder itself.
        for (auto up = root.parent_path(); up != real_home && lies_inside(up, real_home); up = up.parent_path()) {
            all.push_back(up);
        }
    }
    // 11.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // 12, 13.
    for (auto const& root : all) {
        // A failure partway leaves the marks already written in place; only leases are undone.
        auto marked = touch_last_used(root);
        if (!marked) {
            return tl::unexpected(error_with_path(root, marked.error()));
        }
    }
    for (auto const& root : all) {
        leases.push_back(TRY(lease_folder(registry, root)));
    }
    return leases;
}

Result<LeasedCommand> prepare_game_launch(GameCommand command) {
    auto leases = launch_leases(command);
    if (leases) {
        return LeasedCommand{std::move(command), std::move(*leases), std::nullopt};
    }
    bool varneth_game = command.own_value(k_runtime_source_variable).has_value();
    // Tested before the general refusal below, because an i/o error of a Varneth game gets advice
    // and the bare error text.
    if (varneth_game && leases.error().kind == NativeCacheError::Kind::Io) {
        // A folder the game needs could not be made or opened: the player can fix that.
        return fail(i18n::tr_with("{error}. Make sure your account can write to {data}, then try again.",
                                  {{"error", leases.error().text},
                                   {"data", data_location::launcher_home().string()}}));
    }
    if (leases.error().kind == NativeCacheError::Kind::Busy || varneth_game) {
        return fail(native_cache_error_text(leases.error()));
    }
    auto warning = i18n::tr_with("Starting without marking the game's folders as in use: {error}",
                                 {{"error", native_cache_error_text(leases.error())}});
    // With no leases held, nothing keeps a clean-up away from this game's folders while it runs.
    return LeasedCommand{std::move(command), {}, std::move(warning)};
}

}  // namespace varneth::leases
