#include "game/instances/removal.hpp"

#include <fmt/core.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "services/data_location/paths.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "game_files/extras.hpp"
#include "services/desktop/trash.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/leases/cleanup_hook.hpp"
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
    if (instance.kind == InstanceKind::Folder) {
        TRY(base::create_folders(instance.home));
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

enum class FolderGoes { ToTrash, Deleted };

Result<Removal> remove_instance_with(std::string_view reference, FolderGoes goes) {
    auto roots = data_location::current_roots();
    Instance entry;
    {
        auto lock = TRY(lock_instances(roots.launcher));
        auto store = TRY(load_instances(roots.launcher));
        auto names = TRY(list_instance_dirs(roots.game)).value_or(std::vector<std::string>());
        entry = TRY(find_instance_in(build_instance_list(roots.game, names, &store), reference));
        if (entry.kind == InstanceKind::Main) {
            return fail("{} is the game's own folder: it can't be deleted.", entry.name);
        }
        // The record goes first: a record that can't be written (a full disk) then
        // leaves the instance as it was, rather than gone with its record still
        // naming it. A folder that can't go puts the record back.
        auto without = store;
        if (without.instances.erase(entry.id) > 0) {
            TRY(write_instances_file(roots.launcher, without));
        }
        auto put_back = [&] {
            if (without.instances.size() != store.instances.size()) {
                best_effort(write_instances_file(roots.launcher, store));  // the failure below is what the user hears
            }
        };
        if (goes == FolderGoes::Deleted) {
            std::error_code error;
            fs::remove_all(entry.folder, error);
            if (error) {
                put_back();
                return fail("{}: {}", entry.folder.string(), error.message());
            }
        } else if (auto moved = desktop::move_to_trash(entry.folder); !moved) {
            put_back();
            return fail("{} could not go to the Trash: {}", entry.name, moved.error());
        }
    }
    Result<void> saved = {};
    if (auto lock = settings::lock_settings(); !lock) {
        saved = fail(lock.error());
    } else if (auto settings = settings::load_settings(); settings.instance == entry.id) {
        settings.instance.reset();
        saved = settings::save_settings(settings);
    }
    // The instance's removal may have left caches nothing uses any more.
    leases::start_storage_cleanup();
    return Removal{std::move(entry), std::move(saved)};
}

}  // namespace

Result<Removal> remove_instance(std::string_view reference) {
    return remove_instance_with(reference, FolderGoes::ToTrash);
}

Result<void> discard_new_instance(std::string_view id) {
    TRY(remove_instance_with(id, FolderGoes::Deleted));
    return {};
}

Result<Instance> remove_instance_checked(std::string_view reference) {
    auto removal = TRY(remove_instance(reference));
    TRY(std::move(removal.settings_saved));
    return std::move(removal.removed);
}

std::vector<fs::path> instance_cache_dirs(fs::path const& root) {
    std::vector<fs::path> folders;
    auto add = [&](fs::path const& parent, fs::path const& inside) {
        std::error_code error;
        if (!fs::is_directory(root, error) || !fs::is_directory(parent, error)) {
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

void run_post_exit_hook(Launch const& launch, fs::path const& folder,
                        std::vector<std::pair<std::string, std::string>> const& pairs) {
    auto command = std::string(base::trim_white_space(launch.post_exit));
    if (command.empty()) {
        return;
    }
    auto env = base::current_environment();
    for (auto const& [name, value] : pairs) set_env(env, name, value);
    for (auto const& [name, value] : launch.env) set_env(env, name, value);
    base::ChildSpec spec{.program = "/bin/sh",
                         .args = {"-c", command},
                         .env = std::move(env),
                         .cwd = folder,
                         .stdin_ = base::Stdio::Null,
                         .stdout_ = base::Stdio::Null,
                         .stderr_ = base::Stdio::Null};
    // Detached: a child that may outlive the launcher. The hook is the user's own
    // command and runs as long as it likes; joining it would keep the launcher open
    // until it ends.
    std::thread([spec = std::move(spec)] {
        auto child = base::spawn(spec);
        if (!child) {
            std::fprintf(stderr, "The post-exit command didn't run: %s\n", child.error().c_str());
            return;
        }
        // The exit status is not looked at: the hook is the user's own command.
        best_effort(child->wait());
    }).detach();
}

}  // namespace varneth::instances
