/*
 * Finds the files and folders that the storage report counts and can clear, and measures the disk
 * space they take. `walk_storage_items` opens the launcher and instance folders as roots, turns
 * places below them into items with a category, and last adds the `.trash-` entries lying beside
 * those items. Measuring is a second pass: `measure_storage_items` turns each item into a list of
 * device, inode and bytes. The sums are made from these lists afterwards, so a file with several
 * names counts once in each sum. Nothing here deletes; a failure ends the walk or the measuring
 * with an error that names the path where it can.
 */
#include "runs/storage/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>
#include <variant>

#include "base/text.hpp"
#include "game/install/version_pruning.hpp"
#include "services/data_location/paths.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/instances/store.hpp"
#include "game/instances/installed_version.hpp"
#include "mod_package/holder/data_home.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/holder/run_root.hpp"
#include "content/native_mods/build_record.hpp"
#include "game/leases/safe_removal.hpp"

namespace varneth::storage {

namespace fs = std::filesystem;
using leases::NativeCacheError;
using leases::StorageResult;
using Kind = NativeCacheError::Kind;

namespace {

// Indexed by the number of the `StorageCategory` value, so the order here must follow the enum.
// The names also appear in the report's JSON.
constexpr std::array<std::string_view, k_category_count> k_category_names = {
    "build-files", "prebuilt-games", "spare-game-builds", "rust-compiler", "other-caches"};

NativeCacheError io_at(fs::path const& path, int error_number) {
    return leases::error_with_path(path, NativeCacheError::io(base::system_error_text(error_number)));
}

NativeCacheError unexpected(fs::path path) { return {.kind = Kind::UnexpectedEntry, .path = std::move(path)}; }

// Allocated bytes, held at the largest count rather than wrapped.
std::uint64_t allocated_bytes(struct stat const& info) {
    // `st_blocks` counts units of 512 bytes whatever the file system's own block size, so 8 blocks
    // give 4096 bytes. This is the space taken on disk, not the file's length: a sparse file
    // counts for less than its length.
    auto blocks = static_cast<std::uint64_t>(info.st_blocks);
    return blocks > std::numeric_limits<std::uint64_t>::max() / 512 ? std::numeric_limits<std::uint64_t>::max()
                                                                    : blocks * 512;
}

// The top-level items measured at once: the walk waits on the disk's metadata more
// than on the processor, and a few threads keep it busy without crowding the machine.
constexpr std::size_t k_measure_threads = 4;

// The path check of every walk step: absent, the wanted kind, or a refusal.
StorageResult<std::optional<struct stat>> check_path(fs::path const& path, mod_package::holder::EntryWanted wanted) {
    auto found = mod_package::holder::entry_metadata_no_follow(path, wanted);
    if (found) {
        // An empty optional means that the path is absent, which callers treat as nothing to list
        // and not as an error.
        return *found;
    }
    // A wrong kind of entry and a held lock get their own error kinds, so that a caller can tell
    // them from a plain read failure, which keeps its error number.
    switch (found.error().kind) {
        case mod_package::holder::RecordError::Kind::BadPath:
            return tl::unexpected(unexpected(path));
        case mod_package::holder::RecordError::Kind::Locked:
            return tl::unexpected(NativeCacheError::busy());
        default:
            return tl::unexpected(io_at(path, found.error().error_number));
    }
}

StorageResult<std::vector<std::string>> list_names(fs::path const& folder) {
    auto names = base::utf8_entry_names(folder);
    if (!names) {
        return tl::unexpected(io_at(folder, names.error()));
    }
    // The listing order of the file system is not stable across copies; sorting keeps
    // the walk's order the same for the same folder.
    std::sort(names->begin(), names->end());
    return *names;
}

// Gathers the items in the order the places are visited. `input` is only referred to, so it must
// outlive the walk. The first refusal in a step ends that step and is passed up, and the items
// gathered so far are then not returned.
struct Walk {
    WalkInput const& input;
    std::vector<StorageItem> items{};

    StorageResult<void> push_storage_item(StorageRoot const& root, fs::path const& relative, StorageCategory category,
                             std::optional<fs::path> owner = std::nullopt, bool links_tolerated = false) {
        // The item is built and checked first. Owner and link tolerance are set afterwards,
        // because `make_storage_item` starts each item without an owner and with links refused.
        auto item = TRY(make_storage_item(root, relative, category));
        item.owner = std::move(owner);
        item.links_tolerated = links_tolerated;
        items.push_back(std::move(item));
        return {};
    }

    StorageResult<void> per_entry(StorageRoot const& root, fs::path const& place, StorageCategory category) {
        // A folder that is not there adds no items. The check comes before the listing, which
        // would otherwise report the absence as an error.
        if (!TRY(check_path(root.path / place, mod_package::holder::EntryWanted::Folder))) {
            return {};
        }
        for (auto const& name : TRY(list_names(root.path / place))) {
            // A mark only notes use, so it gets no item of its own. Each other child becomes a
            // separate item and can be measured, kept or cleared without its neighbours.
            if (!is_last_used_mark(name)) {
                TRY(push_storage_item(root, place / name, category));
            }
        }
        return {};
    }

    // Makes items one or two levels below `native/target`. A folder with a hyphen in its name is
    // opened and each child becomes an item; anything else is one item. So `a-b` holding `c` and
    // `d` gives `native/target/a-b/c` and `native/target/a-b/d`, while `release` gives
    // `native/target/release`.
    StorageResult<void> native_target(StorageRoot const& root) {
        fs::path place = "native/target";
        if (!TRY(check_path(root.path / place, mod_package::holder::EntryWanted::Folder))) {
            return {};
        }
        for (auto const& name : TRY(list_names(root.path / place))) {
            if (leases::is_build_lock_name(name) || is_last_used_mark(name)) {
                continue;
            }
            struct stat info;
            if (::lstat((root.path / place / name).c_str(), &info) != 0) {
                // The entry went away between the listing and this look, so there is nothing left
                // to count.
                if (errno == ENOENT) {
                    continue;
                }
                return tl::unexpected(io_at(root.path / place / name, errno));
            }
            // `lstat` shows a link as a link, so links are refused here along with devices and
            // sockets. This ends the whole walk, since nothing else is expected in this folder.
            if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
                return tl::unexpected(unexpected(root.path / place / name));
            }
            if (S_ISDIR(info.st_mode) && name.find('-') != std::string::npos) {
                for (auto const& inner : TRY(list_names(root.path / place / name))) {
                    if (!leases::is_build_lock_name(inner) && !is_last_used_mark(inner)) {
                        TRY(push_storage_item(root, place / name / inner, StorageCategory::BuildFiles));
                    }
                }
            } else {
                TRY(push_storage_item(root, place / name, StorageCategory::BuildFiles));
            }
        }
        return {};
    }

    // Picks old files from the two log folders of one instance. In each folder the newest file
    // stays whatever its age, and the others become items once they are more than 1,209,600
    // seconds old, which is 14 days.
    StorageResult<void> old_logs(StorageRoot const& root) {
        for (auto const* folder : {"logs", "crash-reports"}) {
            // The item is built for its path check and its full path only; the log folder itself
            // is not added to the list.
            auto place = TRY(make_storage_item(root, folder, StorageCategory::OtherCaches));
            if (!TRY(check_path(place.full, mod_package::holder::EntryWanted::Folder))) {
                continue;
            }
            std::vector<std::pair<std::int64_t, std::string>> files;
            for (auto const& name : TRY(list_names(place.full))) {
                if (leases::is_build_lock_name(name) || is_last_used_mark(name)) {
                    continue;
                }
                // A FIFO, a socket or a device is no log: passed over, as the count does.
                if (struct stat own {}; ::lstat((place.full / name).c_str(), &own) == 0 && !S_ISREG(own.st_mode) &&
                                        !S_ISDIR(own.st_mode) && !S_ISLNK(own.st_mode)) {
                    continue;
                }
                auto info = TRY(check_path(place.full / name, mod_package::holder::EntryWanted::File));
                if (info) {
                    files.emplace_back(info->st_mtim.tv_sec, name);
                }
            }
            // Pairs sort by time first and then by name, so the last one is the newest file. With
            // equal times the later name wins.
            std::sort(files.begin(), files.end());
            if (!files.empty()) {
                // Drops the newest file from the candidates, so a folder with a single log gives
                // no item. The check for an empty list is needed because `pop_back` on an empty
                // vector is undefined.
                files.pop_back();
            }
            auto now = std::chrono::duration_cast<std::chrono::seconds>(input.now.time_since_epoch()).count();
            for (auto const& [modified, name] : files) {
                // A file dated in the future is left alone. The age test is strict, so a file of
                // exactly 1,209,600 seconds stays and one a second older becomes an item.
                if (modified <= now && now - modified > 1'209'600) {
                    TRY(push_storage_item(root, fs::path(folder) / name, StorageCategory::OtherCaches, root.path));
                }
            }
        }
        return {};
    }

    // Adds the jars that no package's manifest names. All manifests are read before the first jar
    // is pushed, so giving up halfway leaves no item behind.
    StorageResult<void> unused_jars(StorageRoot const& root) {
        auto jars = TRY(make_storage_item(root, "jars", StorageCategory::OtherCaches));
        if (!TRY(check_path(jars.full, mod_package::holder::EntryWanted::Folder))) {
            return {};
        }
        std::unordered_set<std::string> in_use;
        // Every package counts, switched on or not: a jar a switched-off package names
        // is wanted again the moment it is switched back on.
        for (auto const* packages : {"varneth-mods", "varneth-native-mods"}) {
            // Only the check matters here and the item is dropped: a link in place of a package
            // folder stops the walk before any package below it is read.
            TRY(make_storage_item(root, packages, StorageCategory::OtherCaches));
        }
        auto roots = mod_package::files::mod_package_roots(root.path, std::monostate{}, {});
        for (auto const& package : roots.paths) {
            auto checked = mod_package::files::check_package_layout(package);
            if (!checked) {
                // Without every package's references no jar is known to be spare.
                return {};
            }
            for (auto const& jar : checked->manifest.jar) {
                // The set holds whole paths built from `jars.full`. The test further down builds
                // its path from the same folder, so the two texts match; a path of any other form
                // would make a used jar look spare.
                in_use.insert(mod_package::holder::data_home_entry(jar.sha512, jars.full).string());
            }
        }
        for (auto const& name : TRY(list_names(jars.full))) {
            if (leases::is_build_lock_name(name) || is_last_used_mark(name) ||
                in_use.contains((jars.full / name).string())) {
                continue;
            }
            TRY(push_storage_item(root, fs::path("jars") / name, StorageCategory::OtherCaches, root.path));
        }
        return {};
    }

    // Adds the `.trash-` entries lying directly in the roots, in `versions`, or beside any item.
    // It must run after all other steps, because it reads the parent folders from the items they
    // pushed.
    StorageResult<void> leftovers(StorageRoot const& root_a, StorageRoot const& root_b) {
        // A set, since many items share a parent and the two roots may be the same folder; each
        // folder is then listed once and no entry is pushed twice.
        std::set<fs::path> folders{root_a.path, root_b.path, root_b.path / "versions"};
        std::set<fs::path> tolerant;
        // This loop ends before the first push below. Pushing while going through `items` could
        // move the vector and leave the loop on freed memory.
        for (auto const& item : items) {
            folders.insert(item.full.parent_path());
            // What lies in trash beside an item that may hold links may hold links too, so the
            // tolerance is passed on by parent folder. Otherwise one link in such a leftover would
            // stop the measuring.
            if (item.links_tolerated) {
                tolerant.insert(item.full.parent_path());
            }
        }
        for (auto const& folder : folders) {
            auto root = TRY(open_storage_root(folder));
            // A null handle means that the folder is absent. This happens for items made for
            // places that were never created.
            if (!root.handle) {
                continue;
            }
            for (auto const& name : TRY(list_names(folder))) {
                if (name.starts_with(".trash-")) {
                    TRY(push_storage_item(root, name, StorageCategory::OtherCaches, std::nullopt, tolerant.contains(folder)));
                }
            }
        }
        return {};
    }
};

}  // namespace

std::string_view category_name(StorageCategory category) {
    return k_category_names[static_cast<std::size_t>(category)];
}

bool is_last_used_mark(std::string_view name) { return name.starts_with('.') && name.ends_with(".last-used"); }

// Opens a folder as a root for items. The path must already be canonical and must not be a link.
// An absent folder is no error: it gives a root with a null handle.
StorageResult<StorageRoot> open_storage_root(fs::path const& path) {
    // `O_PATH` gives a handle that names the folder without the right to read it. `O_CLOEXEC`
    // keeps the handle out of programs started later.
    base::UniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Absence is not decided here: the path check below still runs, and other open errors end the
    // call at once.
    if (!fd && errno != ENOENT) {
        return tl::unexpected(io_at(path, errno));
    }
    auto info = TRY(check_path(path, mod_package::holder::EntryWanted::Folder));
    if (info && fd) {
        auto canonical = TRY(leases::real_path(path));
        // The open above follows links, so a link anywhere in the path would lead to another place
        // than the text says. Comparing with the resolved path refuses that.
        if (canonical != path) {
            return tl::unexpected(unexpected(path));
        }
        struct stat opened;
        if (::fstat(fd.get(), &opened) != 0) {
            return tl::unexpected(io_at(path, errno));
        }
        // The folder checked is the folder opened, not one swapped in between.
        if (opened.st_dev != info->st_dev || opened.st_ino != info->st_ino) {
            return tl::unexpected(unexpected(path));
        }
    }
    // The check found nothing although the open had succeeded, so the folder went away in between.
    // The handle is dropped so that the root reads as absent.
    if (!info) {
        fd.reset();
    }
    return StorageRoot{.path = path, .handle = fd ? std::make_shared<base::UniqueFd const>(std::move(fd)) : nullptr};
}

// For folders whose path may run through links higher up, such as an instance's home. The path is
// resolved first, since `open_storage_root` refuses one that is not canonical; items then carry
// the resolved path.
StorageResult<StorageRoot> open_storage_root_resolved(fs::path const& path) {
    // Run for its refusal only: the last part of the path must be a folder or absent before
    // anything is resolved.
    TRY(check_path(path, mod_package::holder::EntryWanted::Folder));
    auto canonical = base::canonical_path(path);
    if (!canonical) {
        if (canonical.error() == ENOENT) {
            return open_storage_root(path);
        }
        return tl::unexpected(io_at(path, canonical.error()));
    }
    return open_storage_root(*canonical);
}

StorageResult<StorageItem> make_storage_item(StorageRoot const& root, fs::path const& relative,
                                             StorageCategory category) {
    // Checks the path one component at a time from the root down, because `lstat` on the whole
    // path would follow links in every part but the last.
    fs::path so_far = root.path;
    for (auto const& component : relative) {
        auto text = component.string();
        // Keeps the item below its root. `../saves` fails at `..`, an absolute path fails at its
        // root part, and a trailing slash fails as an empty component.
        if (component.has_root_path() || text.empty() || text == "." || text == "..") {
            return tl::unexpected(unexpected(relative));
        }
        so_far /= component;
        struct stat info;
        if (::lstat(so_far.c_str(), &info) != 0) {
            // An absent place still makes an item, which is later measured as no bytes. The loop
            // goes on so that the remaining components still get the test of their text.
            if (errno == ENOENT || errno == ENOTDIR) {
                continue;
            }
            return tl::unexpected(io_at(so_far, errno));
        }
        if (S_ISLNK(info.st_mode)) {
            return tl::unexpected(unexpected(so_far));
        }
    }
    return StorageItem{.relative = relative,
                       .full = root.path / relative,
                       .owner = std::nullopt,
                       .root_handle = root.handle,
                       .links_tolerated = false,
                       .category = category};
}

VersionQuestions default_version_questions() {
    // One process listing answers for every version the walk asks about: a listing
    // costs tens of milliseconds on a busy machine, and a walk asks once per instance.
    struct Listing {
        std::once_flag taken;
        std::optional<std::string> command_lines;
    };
    // Held by a shared pointer, so copies of the `running` function use the same listing, and it
    // lives as long as any of them.
    auto listing = std::make_shared<Listing>();
    return {.used_by_native_build = [](std::string const& name) { return native_mods::version_native_usage(name); },
            .running = [listing](std::string const& name) {
                // The listing is taken at the first question and kept, so later answers do not see
                // programs started since. A new call of `default_version_questions` starts with a
                // fresh one.
                std::call_once(listing->taken, [&] { listing->command_lines = install::process_command_lines(); });
                return install::is_version_running(listing->command_lines, name);
            }};
}

StorageResult<std::vector<StorageItem>> walk_storage_items(WalkInput const& input) {
    Walk walk{.input = input};
    auto root_a = TRY(open_storage_root(input.lock_root.path));
    using C = StorageCategory;
    struct Place {
        char const* path;
        bool whole;
        C category;
    };
    // With `whole` set, the folder is one item and stays or goes as one. Otherwise each child is
    // its own item, so `rust/1.0` is separate from any other folder in `rust`.
    for (auto const& place : std::array<Place, 9>{{{"native/source", false, C::BuildFiles},
                                                   {"native/tools", false, C::BuildFiles},
                                                   {"native/prebuilt-build", false, C::BuildFiles},
                                                   {"native/internals-sync", false, C::BuildFiles},
                                                   {"native/prebuilt", false, C::PrebuiltGames},
                                                   {"native/server-builds", true, C::SpareGameBuilds},
                                                   {"rust", false, C::RustCompiler},
                                                   {"cargo", true, C::RustCompiler},
                                                   {"tmp", true, C::RustCompiler}}}) {
        if (place.whole) {
            TRY(walk.push_storage_item(root_a, place.path, place.category));
        } else {
            TRY(walk.per_entry(root_a, place.path, place.category));
        }
    }
    for (auto const* name : {"built.json", "internals.json", "build.log", "catalog.partial"}) {
        TRY(walk.push_storage_item(root_a, fs::path("native") / name, C::BuildFiles));
    }
    TRY(walk.native_target(root_a));

    auto root_b = TRY(open_storage_root_resolved(data_location::launcher_home()));
    auto instances = instances::all_instances();
    std::unordered_set<std::string> played;
    for (auto const& instance : instances) {
        // Versions that instances use are gathered first, because the next loop needs the full set
        // to tell which native builds are spare.
        if (auto version = instances::installed_version_for_instance(instance)) {
            played.insert(*version);
        }
    }
    for (auto const& name : versions::installed_versions()) {
        // A build is spare only if all four tests agree. The cheap ones come first, and `running`,
        // which may need the process listing, is asked last.
        if (name.starts_with("native-") && !played.contains(name) && !input.versions.used_by_native_build(name) &&
            !input.versions.running(name)) {
            TRY(walk.push_storage_item(root_b, fs::path("versions") / name, C::SpareGameBuilds));
        }
    }
    auto versions = root_b.path / "versions";
    // No `versions` folder means nothing to look at, while any other listing error ends the walk.
    if (auto names = base::utf8_entry_names(versions); names || names.error() != ENOENT) {
        if (!names) {
            return tl::unexpected(io_at(versions, names.error()));
        }
        std::sort(names->begin(), names->end());
        for (auto const& name : *names) {
            struct stat info;
            bool folder = ::stat((versions / name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            // A version counts as installed when it holds a regular file `.installed`. A folder
            // without one becomes a spare item whatever its name.
            bool installed = ::stat((versions / name / ".installed").c_str(), &info) == 0 && S_ISREG(info.st_mode);
            // Trash folders are left to `leftovers`; taking them here as well would list them
            // twice and under another category.
            if (folder && !installed && !name.starts_with(".trash-")) {
                TRY(walk.push_storage_item(root_b, fs::path("versions") / name, C::SpareGameBuilds));
            }
        }
    }
    for (auto const* cache : {"cache/github", "mod-browser", "profile-heads"}) {
        TRY(walk.push_storage_item(root_b, cache, C::OtherCaches));
    }

    for (auto const& instance : instances) {
        auto version = instances::installed_version_for_instance(instance);
        // An instance without a known version, or whose version is running, is passed over whole,
        // so no item is made here from files a running game may be using.
        if (!version || input.versions.running(*version)) {
            continue;
        }
        auto root_i = TRY(open_storage_root_resolved(instance.home));
        TRY(walk.old_logs(root_i));
        TRY(walk.unused_jars(root_i));
        // The only item made here with links tolerated. Its measuring steps over links, where the
        // other items would end in a refusal.
        TRY(walk.push_storage_item(root_i, ".varneth-cache", C::OtherCaches, root_i.path, true));
        TRY(walk.push_storage_item(root_i, "wasm-cache", C::OtherCaches, root_i.path));
        TRY(walk.push_storage_item(root_i, "cache", C::OtherCaches, root_i.path));
    }
    TRY(walk.leftovers(root_a, root_b));
    // `items` is a member and not a local variable, so without the move the whole list would be
    // copied.
    return std::move(walk.items);
}

// Measures a tree by path and appends to `out`. The caller owns `seen`, so one set can cover
// several calls. After an error `out` holds what was counted up to then.
StorageResult<void> measure_tree(fs::path const& path, SeenFiles& seen, bool links_tolerated, Measurement& out) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        // Gone since it was listed, or never there: it counts as nothing.
        if (errno == ENOENT) {
            return {};
        }
        return tl::unexpected(io_at(path, errno));
    }
    if (S_ISLNK(info.st_mode)) {
        if (links_tolerated) {
            return {};
        }
        return tl::unexpected(unexpected(path));
    }
    // A FIFO, a socket or a device holds no bytes of the disk's: the count passes over
    // it, and a report never stops at one that a user's folder holds.
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        return {};
    }
    // A second name for the same file adds nothing, and a folder met again is not entered again,
    // which also ends any loop made by mounts.
    if (!seen.insert({info.st_dev, info.st_ino}).second) {
        return {};
    }
    out.push_back({info.st_dev, info.st_ino, allocated_bytes(info)});
    if (S_ISDIR(info.st_mode)) {
        auto names = base::utf8_entry_names(path);
        if (!names) {
            return tl::unexpected(io_at(path, names.error()));
        }
        for (auto const& name : *names) {
            TRY(measure_tree(path / name, seen, links_tolerated, out));
        }
    }
    return {};
}

namespace {

// Below this depth a tree is walked through folder descriptors, one held open per
// level; deeper folders go on by path, so that a very deep tree cannot run out of
// descriptors.
constexpr std::size_t k_descriptor_depth = 200;

// Walks a tree through folder descriptors: every entry is looked at relative to its
// folder, so no path is built per entry, only per folder and for a refusal. Each
// folder is listed whole with getdents64 into a buffer kept for its depth, so a
// listing costs no allocation and no stream of its own. It reads and refuses exactly
// what the walk by path reads and refuses.
struct DescriptorMeasure {
    SeenFiles& seen;
    bool links_tolerated;
    Measurement& out;
    std::vector<std::vector<char>> listings{};

    // The folder's entries as getdents64 records, in the buffer of `depth`; the errno
    // of a failed read otherwise.
    int list(int folder, std::size_t depth, std::size_t& size) {
        if (listings.size() <= depth) {
            listings.resize(depth + 1);
        }
        auto& buffer = listings[depth];
        size = 0;
        for (;;) {
            constexpr std::size_t k_least_room = 32 * 1024;
            // Makes room before each read. A new buffer gets 32768 bytes; after a read of 20000
            // only 12768 are free, so it doubles to 65536. Growing keeps the records already read,
            // and the next folder at this depth reuses the space.
            if (buffer.size() - size < k_least_room) {
                buffer.resize(std::max(buffer.size() * 2, size + k_least_room));
            }
            auto got = ::getdents64(folder, buffer.data() + size, buffer.size() - size);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            // Zero means the end of the folder. One call may return only part of a large folder,
            // so the loop must run until then.
            if (got == 0) {
                return 0;
            }
            size += static_cast<std::size_t>(got);
        }
    }

    // `name` inside the folder `parent` (AT_FDCWD and a whole path for the top).
    StorageResult<void> measure(int parent, char const* name, fs::path const& parent_path, std::size_t depth) {
        auto path_of = [&] { return parent_path / name; };
        if (depth >= k_descriptor_depth) {
            return measure_tree(path_of(), seen, links_tolerated, out);
        }
        struct stat info;
        // `AT_SYMLINK_NOFOLLOW` shows a link itself, so the link test below can see it.
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                return {};
            }
            return tl::unexpected(io_at(path_of(), errno));
        }
        if (S_ISLNK(info.st_mode)) {
            if (links_tolerated) {
                return {};
            }
            return tl::unexpected(unexpected(path_of()));
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            return {};
        }
        // A file of one name cannot be met twice (a bind mount aside, and the byte
        // counts take each file once anyway); folders and linked files are checked.
        bool single = S_ISREG(info.st_mode) && info.st_nlink == 1;
        if (!single && !seen.insert({info.st_dev, info.st_ino}).second) {
            return {};
        }
        out.push_back({info.st_dev, info.st_ino, allocated_bytes(info)});
        if (!S_ISDIR(info.st_mode)) {
            return {};
        }
        // `O_NOFOLLOW` and `O_DIRECTORY` make the open fail if the folder was swapped for a link
        // or a file after the look above, so the walk cannot be led out of the tree.
        base::UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            return tl::unexpected(io_at(path_of(), errno));
        }
        auto path = path_of();
        std::size_t size = 0;
        if (auto error = list(folder.get(), depth, size); error != 0) {
            return tl::unexpected(io_at(path, error));
        }
        for (std::size_t at = 0; at < size;) {
            // The buffer of this depth stays as it is while deeper folders use theirs.
            auto const* entry = reinterpret_cast<struct dirent64 const*>(listings[depth].data() + at);
            // Records differ in length, so the step comes from the record itself. It is taken
            // before the skips below; after them, a skipped name would be read for ever.
            at += entry->d_reclen;
            std::string_view entry_name = entry->d_name;
            // As the walk by path: names that are no UTF-8 are not listed.
            if (entry_name == "." || entry_name == ".." || !base::is_valid_utf8(entry_name)) {
                continue;
            }
            // `d_name` points into this depth's buffer. A deeper level may enlarge `listings`, but
            // that moves the inner vectors without moving their bytes, so the name stays valid
            // through the call.
            TRY(measure(folder.get(), entry->d_name, path, depth + 1));
        }
        return {};
    }
};

}  // namespace

StorageResult<Measurement> measure_storage_item(StorageItem const& item) {
    // Each item starts with an empty set, so a file shared by two items is in both measurements.
    // The sums sort that out later, and items can be measured without waiting for each other.
    SeenFiles seen;
    Measurement out;
    TRY((DescriptorMeasure{.seen = seen, .links_tolerated = item.links_tolerated, .out = out}
             .measure(AT_FDCWD, item.full.c_str(), fs::path(), 0)));
    return out;
}

StorageResult<std::vector<Measurement>> measure_storage_items(std::vector<StorageItem> const& items) {
    // The items are measured side by side on a few threads, each into its own slot;
    // the refusal reported is the first in item order, as one thread would find it.
    std::vector<std::optional<StorageResult<Measurement>>> results(items.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // `fetch_add` hands each index to one thread only, so no two threads write the same slot
        // and the slots need no lock. `results` has its full size beforehand and does not move.
        for (auto i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1)) {
            results[i] = measure_storage_item(items[i]);
        }
    };
    // With 3 items on 16 processors this gives 3 threads. `hardware_concurrency` may return 0 when
    // it does not know, hence the floor of one.
    auto threads = std::min<std::size_t>({k_measure_threads, items.size(),
                                          std::max(1u, std::thread::hardware_concurrency())});
    {
        std::vector<std::jthread> pool;
        // Starts at 1 because the calling thread works too: for 4 threads the pool holds 3. With
        // no items the pool stays empty and `work` returns at once.
        for (std::size_t t = 1; t < threads; ++t) {
            pool.emplace_back(work);
        }
        // The pool's threads are joined when the block ends, so every slot is filled before the
        // results are read below.
        work();
    }
    std::vector<Measurement> out;
    out.reserve(items.size());
    for (auto& result : results) {
        out.push_back(TRY(std::move(*result)));
    }
    return out;
}

namespace {

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    // The test is made by subtraction, since the sum itself could wrap. If `a` is 5 below the
    // maximum and `b` is 10, the result is the maximum.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Adds only files not yet in `seen` and puts them there, so passing the same set from call to call
// counts a file once across several measurements.
std::uint64_t add_unseen(Measurement const& measurement, SeenFiles& seen, std::uint64_t sum) {
    for (auto const& entry : measurement) {
        if (seen.insert({entry.device, entry.inode}).second) {
            sum = add_saturating(sum, entry.bytes);
        }
    }
    return sum;
}

}  // namespace

// Each call has its own set, so a file linked from two categories counts in both. Two rows sharing
// one file of 4096 bytes each show it, while `unique_total_bytes` counts it once, so the rows may
// add up to more than the total.
std::uint64_t category_bytes(std::vector<StorageItem> const& items, std::vector<Measurement> const& measurements,
                             StorageCategory category) {
    SeenFiles seen;
    std::uint64_t sum = 0;
    // Items and measurements belong together by index. Taking the shorter length leaves out
    // entries without a partner and does not read past the end.
    for (std::size_t i = 0; i < std::min(items.size(), measurements.size()); ++i) {
        if (items[i].category == category) {
            sum = add_unseen(measurements[i], seen, sum);
        }
    }
    return sum;
}

std::uint64_t unique_total_bytes(std::vector<Measurement> const& measurements) {
    SeenFiles seen;
    std::uint64_t sum = 0;
    for (auto const& measurement : measurements) {
        sum = add_unseen(measurement, seen, sum);
    }
    return sum;
}

std::uint64_t measurement_bytes(Measurement const& measurement) {
    SeenFiles seen;
    return add_unseen(measurement, seen, 0);
}

// Measures a single folder by path, apart from any item. An absent path gives 0, and a link
// anywhere in the tree is an error, because links are not tolerated here.
StorageResult<std::uint64_t> folder_size(fs::path const& path) {
    SeenFiles seen;
    Measurement out;
    TRY(measure_tree(path, seen, false, out));
    return measurement_bytes(out);
}

}  // namespace varneth::storage
