#include "game/instances/removal.hpp"

#include <fmt/core.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "services/data_location/paths.hpp"
#include "base/digest.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/write_steps.hpp"
#include "base/text.hpp"
#include "game_files/extras.hpp"
#include "services/desktop/trash.hpp"
#include "game/instances/instance_records.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/leases/cleanup_hook.hpp"
#include "game/worlds/worlds.hpp"
#include "services/settings/settings_file.hpp"


namespace varneth::instances {

namespace {

bool file_exists(fs::path const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Replaces the destination through a temporary sibling; the source's bytes whole.
Result<void> copy_over(fs::path const& source, fs::path const& destination) {
    auto bytes = TRY(base::read_whole_file(source));
    return base::write_file_atomic(destination, bytes);
}

void set_env(std::vector<std::string>& env, std::string const& name, std::string const& value) {
    auto prefix = name + "=";
    std::erase_if(env, [&](std::string const& entry) { return entry.starts_with(prefix); });
    env.push_back(prefix + value);
}

}  // namespace

Result<void> prepare_instance_home(base::ChildSpec& command, Instance const& instance) {
    if (instance.java) {
        return fail("{} plays Minecraft {} (Java Edition), not Varneth: Play starts it, without a Varneth version.",
                    instance.name, instance.java->minecraft);
    }
    if (instance.kind == InstanceKind::Main) {
        return {};
    }
    // Made ready under the hold against a delete: a home whose instance was deleted
    // first is not made again, and the seeding never lands in the Trash.
    auto hold = TRY(hold_instance_home(instance.home));
    if (instance.kind == InstanceKind::Folder) {
        command.cwd = instance.home;
        auto env = command.env ? *command.env : base::current_environment();
        set_env(env, "VARNETH_HOME", instance.home.string());
        command.env = std::move(env);
    }
    // Seeding the home from the game root is a courtesy that never stops a launch: a
    // file that can't be copied is simply missing from the home, as on a first start.
    auto game_root = data_location::varneth_home();
    for (auto const* file : {"options.txt", "varneth-player.txt"}) {
        struct stat info;
        if (::lstat((instance.home / file).c_str(), &info) != 0 && file_exists(game_root / file)) {
            best_effort(copy_over(game_root / file, instance.home / file));
        }
    }
    auto consent = game_root / "telemetry" / "consent.json";
    if (file_exists(consent) && base::create_folders(instance.home / "telemetry")) {
        best_effort(copy_over(consent, instance.home / "telemetry" / "consent.json"));
    }
    bool no_ai = core::read_extras(game_root);
    if (core::read_extras(instance.home) != no_ai) {
        best_effort(core::write_extras(instance.home, no_ai));
    }
    return {};
}

namespace {

// The instance's record, as instances.json holds it, written into its folder.
Result<void> keep_record_inside(fs::path const& folder, std::string const& id, Meta const& meta) {
    Store one;
    one.instances[id] = meta;
    auto bytes = TRY(write_store(one));
    // A write cut off by a kill before an earlier removal left its temporary here; it
    // carries its writer's number, so it goes at once when that process is gone.
    base::remove_stale_temporaries(
        folder, [](std::string_view name) { return base::atomic_write_temporary(k_kept_record, name); },
        std::chrono::seconds(0));
    return base::write_file_atomic(folder / k_kept_record, bytes, {.mode = 0600});
}

}  // namespace

fs::path instance_lock_file(fs::path const& launcher_root, fs::path const& home) {
    auto digest = base::digest_hex(base::DigestKind::Sha256, home.lexically_normal().string()).substr(0, 32);
    return launcher_root / "instance-locks" / (digest + ".lock");
}

namespace {

// With `refuse_as` (the instance's name), a writer's hold refuses at once rather than waits.
Result<base::FileLock> lock_home(fs::path const& launcher_root, fs::path const& home, base::LockMode mode,
                                 std::optional<std::string_view> refuse_as = std::nullopt) {
    auto path = instance_lock_file(launcher_root, home);
    if (auto made = base::create_folders(path.parent_path()); !made && !base::on_read_only_disk(path)) {
        return tl::unexpected(made.error());
    }
    auto lock = base::FileLock::open(path, FailureText::ReasonOnly);
    if (!lock) {
        return fail("Could not lock {}: {}", path.string(), lock.error());
    }
    if (refuse_as) {
        if (auto locked = lock->try_lock(mode); !locked) {
            if (locked.error().kind != base::LockFailure::WouldBlock) {
                return fail("Could not lock {}: {}", path.string(), locked.error().text);
            }
            auto holders = lock->other_holders().value_or(std::vector<int>());
            if (holders.empty()) {
                return fail("{} can't go to the Trash now. It is being written to: try again once that has finished.",
                            *refuse_as);
            }
            return fail("{} can't go to the Trash now. Another launcher (process {}) is writing into it: try again "
                        "once it has finished.",
                        *refuse_as, holders.front());
        }
        return std::move(*lock);
    }
    if (auto locked = lock->lock(mode); !locked) {
        return fail("Could not lock {}: {}", path.string(), locked.error().text);
    }
    return std::move(*lock);
}

}  // namespace

Result<Removal> remove_instance(std::string_view reference, HeldInstance held) {
    auto roots = data_location::current_roots();
    // Everything the removal needs is taken before its first change, so that one stopped
    // while it waits has changed nothing: the instance's own lock first (its writers
    // hold it shared, so the wait is for them alone), then the store's, then the
    // settings' (kept past the store's, for the selection), the order every other
    // change that takes both takes them in.
    auto found = TRY(find_instance(reference));
    if (found.kind == InstanceKind::Main) {
        return fail("{} is the game's own folder: it can't be deleted.", found.name);
    }
    auto const home = found.home;
    auto home_lock = TRY(lock_home(roots.launcher, home, base::LockMode::Exclusive,
                                   held == HeldInstance::Refuse ? std::optional<std::string_view>(found.name)
                                                                : std::nullopt));
    std::optional<settings::SettingsLock> settings_lock;
    Instance entry;
    fs::path trashed_at;
    {
        // Held to the end of the move, so that no change of the store meanwhile brings
        // the record back or takes the name.
        auto lock = TRY(lock_instances(roots.launcher));
        settings_lock.emplace(TRY(settings::lock_settings()));
        auto store = TRY(load_instances(roots.launcher));
        auto names = TRY(list_instance_dirs(roots.game)).value_or(std::vector<std::string>());
        entry = TRY(find_instance_in(build_instance_list(roots.game, names, &store), reference));
        if (entry.home != home) {
            // Another program renamed or replaced it while this one waited.
            return fail("{} changed while it waited to go to the Trash: nothing was moved.", entry.name);
        }
        if (entry.kind == InstanceKind::Main) {
            return fail("{} is the game's own folder: it can't be deleted.", entry.name);
        }
        // A world the game has open, or that another command backs up or copies, holds
        // the whole instance where it is, as it holds the world: the locks last until
        // the folder has gone to the Trash.
        auto worlds_held = worlds::lock_worlds(entry.home);
        if (!worlds_held) {
            return fail("{} can't go to the Trash now. {}", entry.name, worlds_held.error());
        }
        // Each step leaves the instance whole somewhere: its record goes into its
        // folder, the folder to the Trash, and only then is the record dropped from
        // the store. A kill before the move leaves the instance as it was; after it,
        // the instance lies in the Trash with its record, and the store's copy names a
        // folder that is gone, which the next listing drops.
        auto record = store.instances.find(entry.id);
        auto const kept = entry.folder / k_kept_record;
        if (record != store.instances.end()) {
            TRY(keep_record_inside(entry.folder, entry.id, record->second));
        }
        auto unkeep = [&] {
            std::error_code ignored;
            fs::remove(kept, ignored);
        };
        auto trashed = desktop::move_to_trash(entry.folder);
        if (!trashed) {
            unkeep();
            return fail("{} could not go to the Trash: {}", entry.name, trashed.error());
        }
        if (record != store.instances.end()) {
            auto without = store;
            without.instances.erase(entry.id);
            if (auto written = write_instances_file(roots.launcher, without); !written) {
                // A store that can't be written (a full disk) leaves the instance as it
                // was rather than gone with its record still naming it.
                if (desktop::take_back_from_trash(*trashed, entry.folder)) {
                    unkeep();
                }
                return tl::unexpected(written.error());
            }
        }
        trashed_at = trashed->item;
    }
    Result<void> saved = {};
    if (auto settings = settings::load_settings(); settings.instance == entry.id) {
        settings.instance.reset();
        saved = settings::save_settings(settings);
    }
    // The instance's removal may have left caches nothing uses any more.
    leases::start_storage_cleanup();
    return Removal{std::move(entry), std::move(trashed_at), std::move(saved)};
}

Result<Removal> remove_instance_checked(std::string_view reference) {
    auto removal = TRY(remove_instance(reference));
    TRY(std::move(removal.settings_saved));
    return removal;
}

Result<InstanceHold> hold_instance_home(fs::path const& home) {
    auto roots = data_location::current_roots();
    auto lock = InstanceHold(TRY(lock_home(roots.launcher, home, base::LockMode::Shared)));
    struct stat info {};
    if (::stat(home.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return lock;
    }
    // A home that is missing is made, as on a first start, unless it is the folder of
    // an instance under `instances`, or the folder of a port or pack that holds it is
    // missing too: that instance was deleted, and a write must not bring it back.
    auto const normal = home.lexically_normal();
    auto const parent = normal.parent_path();
    bool instance_folder = parent == (roots.game / "instances").lexically_normal();
    bool pack_home = normal.filename() == "home" && (parent.parent_path() == (roots.game / "ports").lexically_normal() ||
                                                     parent.parent_path() == (roots.game / "varneth-packs").lexically_normal());
    if (instance_folder || (pack_home && ::stat(parent.c_str(), &info) != 0)) {
        return fail("{} is no longer there: its instance was deleted.", home.string());
    }
    TRY(base::create_folders(home));
    return lock;
}

Result<ContentHold> hold_instance_content(fs::path const& home) {
    auto hold = TRY(hold_instance_home(home));
    auto lock = TRY(mod_package::files::acquire_install_lock_blocking(home));
    return ContentHold{std::move(hold), std::move(lock)};
}

std::vector<fs::path> instance_cache_dirs(fs::path const& root) {
    std::vector<fs::path> folders;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return folders;
    }
    // The main instance plays in the root itself, so the root's own cache is its cache.
    folders.push_back(root / ".varneth-cache");
    auto add = [&](fs::path const& parent, fs::path const& inside) {
        if (!fs::is_directory(parent, error)) {
            return;
        }
        for (auto const& entry : fs::directory_iterator(parent, error)) {
            folders.push_back(entry.path() / inside);
        }
    };
    add(root / "instances", ".varneth-cache");
    add(root / "ports", fs::path("home") / ".varneth-cache");
    add(root / "varneth-packs", fs::path("home") / ".varneth-cache");
    return folders;
}

}  // namespace varneth::instances
