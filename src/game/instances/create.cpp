#include "game/instances/create.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <algorithm>
#include <system_error>

#include "game/versions/installed_versions.hpp"
#include "game/version_store/version_store.hpp"
#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "base/staging.hpp"
#include "base/write_steps.hpp"
#include "base/text.hpp"
#include "services/data_location/paths.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/leases/folder_check.hpp"
#include "game/worlds/worlds.hpp"

namespace varneth::instances {

namespace {

// The game root's own folders and files, which matter when the main instance (whose
// home is the game root) is copied.
constexpr std::array<std::string_view, 11> k_skipped_at_top = {
    "logs",          "ports",         "sessions",      "instances",      "mod-browser",
    "varneth-packs", "crash-reports", ".varneth-cache", "server-terrain", ".varneth-instance-id",
    // The record an instance took to the Trash and back: the copy is an instance of its own.
    k_kept_record,
};

bool exists_following_links(fs::path const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Copies one regular file's bytes and permission bits; the destination must not exist.
// Opened without waiting, and only read once it is seen to be a regular file: a FIFO
// put in its place after the walk looked never holds the copy up.
Result<void> copy_file_contents_opened(fs::path const& source, fs::path const& destination, mode_t mode,
                                       int open_flags) {
    base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | open_flags));
    if (!in) {
        return fail(base::path_error(source, errno));
    }
    if (struct stat opened {}; ::fstat(in.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return fail("{}: not a regular file", source.string());
    }
    auto out = TRY(base::create_new_file(destination, mode & 07777));
    std::array<char, 1 << 16> buffer;
    while (true) {
        auto got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(base::path_error(source, errno));
        }
        if (got == 0) break;
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            auto put = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got) - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return fail(base::path_error(destination, errno));
            }
            done += static_cast<std::size_t>(put);
        }
    }
    return {};
}

Result<void> copy_file_contents(fs::path const& source, fs::path const& destination, mode_t mode) {
    return copy_file_contents_opened(source, destination, mode, O_NOFOLLOW);
}

// Only for a link already checked to stay inside the instance.
Result<void> copy_file_contents_following(fs::path const& source, fs::path const& destination, mode_t mode) {
    return copy_file_contents_opened(source, destination, mode, 0);
}

// How a copy treats what it meets: the game root's own entries at the top are left
// out of a copy of an instance; links either become copies of the files they lead to
// inside the instance, or, when `skipped_link` is set, are left out and reported.
struct CopyRules {
    bool skip_game_root_entries = true;
    std::function<void(fs::path const&)> const* skipped_link = nullptr;
};

Result<void> copy_dir_recursive(fs::path const& root, fs::path const& source, fs::path const& destination,
                       CopyRules const& rules, bool top) {
    TRY(base::create_folders(destination));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(source.c_str()), ::closedir);
    if (!dir) {
        return fail(base::path_error(source, errno));
    }
    while (true) {
        errno = 0;
        auto const* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return fail(base::path_error(source, errno));
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (top && rules.skip_game_root_entries &&
            (std::find(k_skipped_at_top.begin(), k_skipped_at_top.end(), name) != k_skipped_at_top.end() ||
             base::atomic_write_temporary(k_kept_record, name).ours)) {
            continue;
        }
        auto from = source / name;
        auto to = destination / name;
        struct stat info;
        if (::lstat(from.c_str(), &info) != 0) {
            return fail(base::path_error(from, errno));
        }
        if (S_ISDIR(info.st_mode)) {
            TRY(copy_dir_recursive(root, from, to, rules, false));
        } else if (S_ISLNK(info.st_mode) && rules.skipped_link) {
            (*rules.skipped_link)(from);
        } else if (S_ISLNK(info.st_mode)) {
            // A link is never followed out of the instance: a link to ~/.ssh must not
            // become a copy of the keys. One to a file inside is copied as that file.
            if (!base::resolves_inside(from, root)) {
                return fail("{}: a link that leads out of the instance", from.string());
            }
            struct stat target;
            if (::stat(from.c_str(), &target) != 0) {
                return fail(base::path_error(from, errno));
            }
            if (!S_ISREG(target.st_mode)) {
                return fail("{}: a link to something that is not a file", from.string());
            }
            TRY(copy_file_contents_following(from, to, target.st_mode));
        } else if (S_ISREG(info.st_mode)) {
            TRY(copy_file_contents(from, to, info.st_mode));
        }
        // A FIFO, a socket or a device has no contents to copy (reading a FIFO would
        // wait for a writer for ever): the copy goes on without it.
    }
    return {};
}

// The entry's home path as the list names it: a copy's source is read from there.
std::string trimmed_text(std::string_view text) {
    return std::string(base::trim_white_space(text));
}

struct CreateOptions {
    std::optional<std::string_view> version;
    std::optional<Channel> channel;
    std::optional<std::string_view> kept_version;
    bool window_road = false;
    // Another launcher's game folder to copy in, with its loader and the link report.
    fs::path const* other_game = nullptr;
    std::optional<Loader> loader;
    std::function<void(fs::path const&)> const* skipped_link = nullptr;
    // What fills the new home after its first files (an import's unpacking).
    FillHome const* fill = nullptr;
};

// A new instance's record, its name checked against the list, with the store it is to
// be written into; made under the lock (held by the caller).
struct NewRecord {
    Store store;
    std::string id;
};

Result<NewRecord> new_record(fs::path const& game_root, fs::path const& launcher_root, std::string const& name,
                             Instance const* source, std::optional<std::string_view> game_version,
                             CreateOptions const& options) {
    auto store = TRY(load_instances(launcher_root));
    auto names = TRY(list_instance_dirs(game_root));
    if (names) {
        prune_stale_records(store, *names);
    }
    if (instance_list_shows_name(game_root, names ? *names : std::vector<std::string>(), store, name)) {
        return fail(instance_name_taken_error(name));
    }
    if (source && (source->kind == InstanceKind::Port || source->kind == InstanceKind::Pack)) {
        return fail("{} plays its pack's mods: import the pack again for a second copy.", source->name);
    }
    auto id = free_instance_folder_name(game_root, folder_slug(name));
    auto& meta = store.instances[id];
    meta = Meta{};
    if (name != id) meta.name = name;
    if (source) {
        meta.icon = source->icon;
        meta.group = source->group;
    }
    if (source && source->java) {
        meta.java = source->java;
    } else if (game_version) {
        meta.java = JavaGame{};
        meta.java->minecraft = std::string(*game_version);
        meta.java->loader = options.loader;
    }
    if (options.window_road) {
        TRY(check_version_installed(options.version, options.kept_version));
        meta.version = options.version ? std::optional(std::string(*options.version)) : std::nullopt;
        meta.channel = options.channel;
    }
    return NewRecord{std::move(store), std::move(id)};
}

void remove_staged(fs::path const& staged) {
    std::error_code ignored;
    fs::remove_all(staged, ignored);
}

// The staged folder, whole, takes its place after its record is written: a kill
// between the two leaves a record whose folder is missing, which the next listing
// drops, and never a folder listed without the record that names it. Under the lock.
Result<Instance> record_and_place(fs::path const& game_root, fs::path const& launcher_root, NewRecord record,
                                  fs::path const& staged) {
    auto folder = game_root / "instances" / record.id;
    auto recorded = [&]() -> Result<void> {
        TRY(leases::storage_roots_report(staged));
        TRY(write_instances_file(launcher_root, record.store));
        return {};
    }();
    if (!recorded) {
        remove_staged(staged);
        return fail(recorded.error());
    }
    if (auto placed = base::rename_file(staged, folder, FailureText::ReasonOnly); !placed) {
        remove_staged(staged);
        record.store.instances.erase(record.id);
        best_effort(write_instances_file(launcher_root, record.store));  // the failure below is what the user hears
        return fail("Could not make {}: {}", folder.string(), placed.error());
    }
    // The new entry as the list would show it, without listing every instance again.
    return instance_summary(&record.store, record.id, record.id, InstanceKind::Folder, folder, folder);
}

// A new home's first files: a copy of the source, of another launcher's game folder,
// or the player's option files for a new Varneth instance.
Result<void> first_files(fs::path const& game_root, fs::path const& staged, Instance const* source,
                         std::optional<std::string_view> game_version, CreateOptions const& options) {
    // The sentence of a failure names the new folder; a failure inside it names its own path.
    TRY(base::create_folders(staged, FailureText::ReasonOnly));
    if (source) {
        return copy_instance_folder(source->home, staged);
    }
    if (options.other_game) {
        return copy_dir_recursive(*options.other_game, *options.other_game, staged, {false, options.skipped_link}, true);
    }
    if (!game_version) {
        TRY(copy_player_files(game_root, staged));
    }
    return {};
}

Result<Instance> create_instance_with(fs::path const& game_root, fs::path const& launcher_root,
                                      std::string_view raw_name, Instance const* source,
                                      std::optional<std::string_view> game_version, CreateOptions const& options) {
    auto name = trimmed_text(raw_name);
    if (name.empty()) {
        return fail("An instance needs a name.");
    }
    // The folder the instance is meant to get, which a failure to fill it names.
    fs::path meant;
    {
        // A name already taken is refused before anything is copied, unpacked or downloaded.
        auto lock = TRY(lock_instances(launcher_root));
        meant = game_root / "instances" / TRY(new_record(game_root, launcher_root, name, source, game_version, options)).id;
    }
    // Filled outside the lock, which is taken again only to write the record: a copy or
    // an import may take minutes (an import downloads), and every other change of the
    // instances, in any launcher, would wait for it. The folder is made under a staging
    // name of this process that no listing shows, renamed into place only after its
    // record is written, so a kill part-way leaves neither a half copy listed as an
    // instance nor a folder without the name it was given; two makes of one name in this
    // process each get their own.
    static std::atomic<unsigned> s_sequence{0};
    auto staged = game_root / "instances" /
                  base::staging_name(fmt::format("{}.{}", folder_slug(name), s_sequence.fetch_add(1)));
    auto filled = [&]() -> Result<void> {
        if (auto made = first_files(game_root, staged, source, game_version, options); !made) {
            if (options.other_game) {
                return fail("Could not copy {}: {}", options.other_game->string(), made.error());
            }
            return fail("Could not make {}: {}", meant.string(), made.error());
        }
        return options.fill ? (*options.fill)(staged) : Result<void>();
    }();
    if (!filled) {
        remove_staged(staged);
        return tl::unexpected(filled.error());
    }
    // The name is checked again: another launcher may have taken it meanwhile.
    auto lock = lock_instances(launcher_root);
    auto record = lock ? new_record(game_root, launcher_root, name, source, game_version, options)
                       : Result<NewRecord>(tl::unexpected(lock.error()));
    if (!record) {
        remove_staged(staged);
        return tl::unexpected(record.error());
    }
    return record_and_place(game_root, launcher_root, std::move(*record), staged);
}

}  // namespace

Result<Instance> create_filled_instance(std::string_view raw_name, std::optional<std::string_view> game_version,
                                        std::optional<Loader> loader, FillHome const& fill) {
    auto roots = data_location::current_roots();
    CreateOptions options;
    options.loader = std::move(loader);
    options.fill = &fill;
    return create_instance_with(roots.game, roots.launcher, raw_name, nullptr, game_version, options);
}

Result<void> copy_instance_folder(fs::path const& source, fs::path const& destination) {
    // As a copy of one world, a copy of the instance waits for no world the game is
    // writing: it refuses, and holds the others' locks to its end.
    auto worlds_held = TRY(worlds::lock_worlds(source));
    return copy_dir_recursive(source, source, destination, {}, true);
}

std::string free_instance_folder_name(fs::path const& game_root, std::string_view base) {
    for (std::size_t n = 1;; ++n) {
        auto candidate = n == 1 ? std::string(base) : fmt::format("{}-{}", base, n);
        if (candidate == k_main_id) continue;
        if (!exists_following_links(game_root / "instances" / candidate)) {
            return candidate;
        }
    }
}

std::string free_instance_name(std::vector<Instance> const& listed, std::string_view base) {
    auto trimmed = trimmed_text(base);
    auto taken = [&](std::string const& name) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](Instance const& entry) { return base::equal_ignoring_ascii_case(entry.name, name); });
    };
    if (!taken(trimmed)) return trimmed;
    for (std::size_t n = 2;; ++n) {
        auto candidate = fmt::format("{} ({})", trimmed, n);
        if (!taken(candidate)) return candidate;
    }
}

Result<void> copy_player_files(fs::path const& game_root, fs::path const& folder) {
    for (auto const* file : {"options.txt", "varneth-player.txt"}) {
        struct stat info;
        if (::stat((game_root / file).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        TRY(copy_file_contents(game_root / file, folder / file, info.st_mode));
    }
    return {};
}

Result<void> check_version_installed(std::optional<std::string_view> version,
                                     std::optional<std::string_view> kept_version) {
    if (!version || version == kept_version) {
        return {};
    }
    auto installed = TRY(versions::try_installed_versions());
    if (std::find(installed.begin(), installed.end(), *version) != installed.end()) {
        return {};
    }
    return fail(version_store::version_gone_message(*version));
}

Result<Instance> create_instance(fs::path const& game_root, fs::path const& launcher_root, std::string_view name,
                                 Instance const* source, std::optional<std::string_view> game_version) {
    return create_instance_with(game_root, launcher_root, name, source, game_version, {});
}

Result<Instance> instance_new_dir(std::string_view name, std::optional<std::string_view> source_reference) {
    std::optional<Instance> source;
    if (source_reference) {
        source = TRY(find_instance(*source_reference));
    }
    auto roots = data_location::current_roots();
    return create_instance(roots.game, roots.launcher, name, source ? &*source : nullptr, std::nullopt);
}

Result<Instance> create_instance_in_roots(std::string_view name, std::string_view game_version) {
    auto roots = data_location::current_roots();
    return create_instance(roots.game, roots.launcher, name, nullptr, game_version);
}

Result<Instance> create_instance_with_version(std::string_view name,
                                              std::optional<std::string_view> source_reference,
                                              std::optional<std::string_view> version, Channel channel,
                                              std::optional<std::string_view> kept_version) {
    std::optional<Instance> source;
    if (source_reference) {
        source = TRY(find_instance(*source_reference));
    }
    auto roots = data_location::current_roots();
    CreateOptions options;
    options.version = version;
    options.channel = channel;
    options.kept_version = kept_version;
    options.window_road = true;
    return create_instance_with(roots.game, roots.launcher, name, source ? &*source : nullptr, std::nullopt, options);
}

Result<Instance> create_instance_from_other_launcher(std::string_view name, std::string_view game_version,
                                                    std::optional<Loader> loader, fs::path const& other_game,
                                                    std::function<void(fs::path const&)> const& skipped_link) {
    auto roots = data_location::current_roots();
    CreateOptions options;
    options.other_game = &other_game;
    options.loader = std::move(loader);
    options.skipped_link = &skipped_link;
    return create_instance_with(roots.game, roots.launcher, name, nullptr, game_version, options);
}

}  // namespace varneth::instances
