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
#include <thread>

#include "game/versions/installed_versions.hpp"
#include "game/version_store/version_store.hpp"
#include "base/file_copy.hpp"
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

// The copy rules of an instance's home: the game root's own entries at the top are
// left out (they matter when the main instance, whose home is the game root, is
// copied); links become copies of the files they lead to inside the home, or, when
// `skipped_link` is set, are left out and reported; a FIFO, a socket or a device is
// left out and handed to `skipped_special` (a FIFO read would wait for a writer for ever).
base::FolderCopy home_copy_rules(bool skip_game_root_entries, std::function<void(fs::path const&)> const* skipped_link,
                                 std::function<void(fs::path const&)> const& skipped_special) {
    base::FolderCopy rules{.what = "instance"};
    if (skip_game_root_entries) {
        rules.left_out = [](fs::path const& relative) {
            if (relative.has_parent_path()) return false;
            auto name = relative.string();
            return std::find(k_skipped_at_top.begin(), k_skipped_at_top.end(), name) != k_skipped_at_top.end() ||
                   base::atomic_write_temporary(k_kept_record, name).ours;
        };
    }
    if (skipped_link) {
        rules.links = base::CopiedLinks::Skipped;
        rules.skipped_link = *skipped_link;
    }
    rules.skipped_special = skipped_special;
    if (!rules.skipped_special) {
        rules.skipped_special = [](fs::path const&) {};
    }
    return rules;
}

// A copy's failure as the {error} of "Could not make {new folder}: {error}": the
// reason alone when the new folder's side failed (a full disk), as the sentence
// names it already; the entry that failed with its reason when the source's side did.
std::string made_error(base::CopyFailure const& failure) {
    return failure.side == base::CopySide::Target ? failure.reason : failure.text;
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
    // Told of each FIFO, socket or device the copy leaves out.
    std::function<void(fs::path const&)> skipped_special{};
    // What fills the new home after its first files (an import's unpacking).
    FillHome const* fill = nullptr;
};

// The instance folders named as a new instance is to be (under ASCII case), listed on
// a thread of their own while the lock is held: among thousands of folders the listing
// takes as long as the rest of a create, which runs beside it, and only the placing of
// the new folder waits for it. The folder is listed afresh each time: a census of it
// kept between runs, trusted while the folder's times stay as they were, is written
// just after a create's own change of the folder, and a folder made by hand within the
// same timestamp tick can leave those times as they were, so it could never be trusted.
class FoldersNamed {
public:
    FoldersNamed(FoldersNamed const&) = delete;
    FoldersNamed& operator=(FoldersNamed const&) = delete;

    FoldersNamed(fs::path const& game_root, std::string const& name) {
        try {
            m_listing = std::jthread([this, game_root, name] { m_census = instance_dirs_named(game_root, name); });
        } catch (std::system_error const&) {
            // No thread to be had: listed here, the create only slower.
            m_census = instance_dirs_named(game_root, name);
        }
    }

    Result<FolderCensus> const& census() {
        if (m_listing.joinable()) {
            m_listing.join();
        }
        return m_census;
    }

private:
    Result<FolderCensus> m_census = FolderCensus{};
    std::jthread m_listing;
};

// A new instance's record, its name checked against the list, with the store it is to
// be written into; made under the lock (held by the caller). A store as the launcher
// writes it is read for this one change (`text`), its records' names checked now and
// the folders' (`FoldersNamed`) before the new folder takes its place; any other store
// is read, checked and written whole (`store`). Either way the records of folders that
// are gone are dropped.
struct NewRecord {
    std::unique_ptr<StoreText> text;
    // On the quick road, the records' `RecordsNameCheck::name_sum`.
    std::uint64_t name_sum = 0;
    Store store;
    std::string id;
    Meta meta;
};

// The check of the folders without a name of their own, on the quick road.
Result<void> folders_leave_name(NewRecord const& record, FoldersNamed& folders, std::string const& name) {
    if (!record.text) {
        return {};
    }
    auto const& census = folders.census();
    if (!census) {
        return tl::unexpected(census.error());
    }
    if (folders_show_name(census->named, *record.text)) {
        return fail(instance_name_taken_error(name));
    }
    return {};
}

Result<NewRecord> new_record(fs::path const& game_root, fs::path const& launcher_root, std::string const& name,
                             Instance const* source, std::optional<std::string_view> game_version,
                             CreateOptions const& options) {
    NewRecord record;
    RecordsNameCheck check(name);
    record.text = TRY(load_store_text(launcher_root, [&](StoreText::Entry const& entry) { check.see(entry); }));
    bool taken = false;
    if (record.text) {
        taken = check.shown(game_root, *record.text);
        record.name_sum = check.name_sum();
    } else {
        record.store = TRY(load_instances(launcher_root));
        auto names = TRY(list_instance_dirs(game_root));
        if (names) {
            prune_stale_records(record.store, *names);
        }
        taken = instance_list_shows_name(game_root, names ? *names : std::vector<std::string>(), record.store, name);
    }
    if (taken) {
        return fail(instance_name_taken_error(name));
    }
    if (source && (source->kind == InstanceKind::Port || source->kind == InstanceKind::Pack)) {
        return fail("{} plays its pack's mods: import the pack again for a second copy.", source->name);
    }
    record.id = free_instance_folder_name(game_root, folder_slug(name));
    auto& meta = record.meta;
    if (name != record.id) meta.name = name;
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
    return record;
}

void remove_staged(fs::path const& staged) {
    std::error_code ignored;
    fs::remove_all(staged, ignored);
}

// The store with the new record: on the quick road its text with the record put in.
Result<void> write_record(fs::path const& launcher_root, NewRecord& record) {
    if (record.text) {
        return write_instances_record(launcher_root, *record.text, record.id, record.meta);
    }
    record.store.instances[record.id] = record.meta;
    return write_instances_file(launcher_root, record.store);
}

// The store without the new record, for a record whose folder does not take its place.
Result<void> unwrite_record(fs::path const& launcher_root, NewRecord& record) {
    if (record.text) {
        return restore_instances_text(launcher_root, *record.text);
    }
    record.store.instances.erase(record.id);
    return write_instances_file(launcher_root, record.store);
}

// On the quick road, the records of folders that are gone, dropped as the whole road
// drops them before its write. Finding them takes every folder's name and every
// record, so they are looked for only when the folders and the records differ, as the
// sums of their names tell (a folder without a record of its own differs too); were
// two sums ever equal by chance, a stale record would only wait for the next change.
void drop_stale_records(fs::path const& game_root, fs::path const& launcher_root, NewRecord const& record,
                        FoldersNamed& folders) {
    auto const& census = folders.census();
    if (!record.text || !census || census->name_sum == record.name_sum) {
        return;
    }
    auto store = load_instances(launcher_root);
    auto names = list_instance_dirs(game_root);
    if (store && names && *names && prune_stale_records(*store, **names)) {
        // The instance is made: records this write misses wait for the next change.
        best_effort(write_instances_file(launcher_root, *store));
    }
}

// The staged folder, whole, takes its place after its record is written: a kill
// between the two leaves a record whose folder is missing, which the list leaves out
// and the next change drops, and never a folder listed without the record that names
// it. Under the lock. The folders' check waits for their listing only now: until the
// folder takes its place, the record shows nothing, and one refused goes again.
Result<Instance> record_and_place(fs::path const& game_root, fs::path const& launcher_root, NewRecord record,
                                  FoldersNamed& folders, std::string const& name, fs::path const& staged) {
    auto folder = game_root / "instances" / record.id;
    auto recorded = [&]() -> Result<void> {
        TRY(leases::storage_roots_report(staged));
        TRY(write_record(launcher_root, record));
        return {};
    }();
    if (!recorded) {
        remove_staged(staged);
        return fail(recorded.error());
    }
    if (auto free = folders_leave_name(record, folders, name); !free) {
        remove_staged(staged);
        best_effort(unwrite_record(launcher_root, record));  // the refusal is what the user hears
        return tl::unexpected(free.error());
    }
    if (auto placed = base::rename_file(staged, folder, FailureText::ReasonOnly); !placed) {
        remove_staged(staged);
        best_effort(unwrite_record(launcher_root, record));  // the failure below is what the user hears
        return fail("Could not make {}: {}", folder.string(), placed.error());
    }
    drop_stale_records(game_root, launcher_root, record, folders);
    // The new entry as the list would show it, without listing every instance again.
    Store made;
    made.instances[record.id] = std::move(record.meta);
    return instance_summary(&made, record.id, record.id, InstanceKind::Folder, folder, folder);
}

// A new home's first files: a copy of the source, of another launcher's game folder,
// or the player's option files for a new Varneth instance.
Result<void, base::CopyFailure> first_files(fs::path const& game_root, fs::path const& staged, Instance const* source,
                                            std::optional<std::string_view> game_version, CreateOptions const& options) {
    // The sentence of a failure names the new folder; a failure inside it names its own path.
    if (auto made = base::create_folders(staged, FailureText::ReasonOnly); !made) {
        return tl::unexpected(base::CopyFailure{base::CopySide::Target, made.error(), made.error()});
    }
    if (source) {
        return copy_instance_folder(source->home, staged, options.skipped_special);
    }
    if (options.other_game) {
        return base::copy_folder(*options.other_game, staged,
                                 home_copy_rules(false, options.skipped_link, options.skipped_special));
    }
    if (!game_version) {
        return copy_player_files(game_root, staged);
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
    // The folder is made under a staging name of this process that no listing shows,
    // renamed into place only after its record is written, so a kill part-way leaves
    // neither a half copy listed as an instance nor a folder without the name it was
    // given; two makes of one name in this process each get their own.
    static std::atomic<unsigned> s_sequence{0};
    auto staged = game_root / "instances" /
                  base::staging_name(fmt::format("{}.{}", folder_slug(name), s_sequence.fetch_add(1)));
    // `meant` is the folder the instance is to get, which a failure to fill it names.
    auto fill = [&](fs::path const& meant) -> Result<void> {
        if (auto made = first_files(game_root, staged, source, game_version, options); !made) {
            // Named by the folder it was to become, not the staging name it is built under.
            if (options.other_game) {
                return fail("Could not copy {}: {}", options.other_game->string(), base::copy_error(made.error(), meant));
            }
            return fail("Could not make {}: {}", meant.string(), made_error(made.error()));
        }
        return options.fill ? (*options.fill)(staged) : Result<void>();
    };
    // A copy or an import may take minutes (an import downloads): it is filled outside
    // the lock, which is taken before it only to check the name, and again to write the
    // record, so that no other change of the instances, in any launcher, waits for it.
    // A new instance whose first files are the player's option files at most is made in
    // one hold of the lock.
    bool const long_fill = source != nullptr || options.other_game != nullptr || options.fill != nullptr;
    if (long_fill) {
        fs::path meant;
        {
            // A name already taken is refused before anything is copied, unpacked or downloaded.
            auto lock = TRY(lock_instances(launcher_root));
            FoldersNamed folders(game_root, name);
            auto record = TRY(new_record(game_root, launcher_root, name, source, game_version, options));
            TRY(folders_leave_name(record, folders, name));
            meant = game_root / "instances" / record.id;
        }
        if (auto filled = fill(meant); !filled) {
            remove_staged(staged);
            return tl::unexpected(filled.error());
        }
    }
    // The name is checked (after a long fill again: another launcher may have taken it meanwhile).
    auto lock = lock_instances(launcher_root);
    if (!lock) {
        remove_staged(staged);
        return tl::unexpected(lock.error());
    }
    FoldersNamed folders(game_root, name);
    auto record = new_record(game_root, launcher_root, name, source, game_version, options);
    if (!record) {
        remove_staged(staged);
        return tl::unexpected(record.error());
    }
    if (!long_fill) {
        if (auto filled = fill(game_root / "instances" / record->id); !filled) {
            remove_staged(staged);
            return tl::unexpected(filled.error());
        }
    }
    return record_and_place(game_root, launcher_root, std::move(*record), folders, name, staged);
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

Result<void, base::CopyFailure> copy_instance_folder(fs::path const& source, fs::path const& destination,
                                                     std::function<void(fs::path const&)> const& skipped_special) {
    // As a copy of one world, a copy of the instance waits for no world the game is
    // writing: it refuses, and holds the others' locks to its end.
    auto worlds_held = worlds::lock_worlds(source);
    if (!worlds_held) {
        return tl::unexpected(base::CopyFailure{base::CopySide::Source, worlds_held.error(), worlds_held.error()});
    }
    return base::copy_folder(source, destination, home_copy_rules(true, nullptr, skipped_special));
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

Result<void, base::CopyFailure> copy_player_files(fs::path const& game_root, fs::path const& folder) {
    for (auto const* file : {"options.txt", "varneth-player.txt"}) {
        struct stat info;
        if (::stat((game_root / file).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        TRY(base::copy_file_contents(game_root / file, folder / file));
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

Result<Instance> instance_new_dir(std::string_view name, std::optional<std::string_view> source_reference,
                                  std::function<void(fs::path const&)> const& skipped_special) {
    std::optional<Instance> source;
    if (source_reference) {
        source = TRY(find_instance(*source_reference));
    }
    auto roots = data_location::current_roots();
    CreateOptions options;
    options.skipped_special = skipped_special;
    return create_instance_with(roots.game, roots.launcher, name, source ? &*source : nullptr, std::nullopt, options);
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
                                                    std::function<void(fs::path const&)> const& skipped_link,
                                                    std::function<void(fs::path const&)> const& skipped_special) {
    auto roots = data_location::current_roots();
    CreateOptions options;
    options.other_game = &other_game;
    options.loader = std::move(loader);
    options.skipped_link = &skipped_link;
    options.skipped_special = skipped_special;
    return create_instance_with(roots.game, roots.launcher, name, nullptr, game_version, options);
}

}  // namespace varneth::instances
