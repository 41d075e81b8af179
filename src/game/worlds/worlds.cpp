#include "game/worlds/worlds.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>

#include "archives/zip_intake.hpp"
#include "archives/zip_writer.hpp"
#include "base/file_copy.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/relative_path.hpp"
#include "base/removed_on_signal.hpp"
#include "base/staging.hpp"
#include "base/write_steps.hpp"
#include "base/text.hpp"
#include "game/datapacks/datapacks.hpp"
#include "game/packs/packs.hpp"
#include "game_files/nbt.hpp"
#include "prepare/files.hpp"
#include "services/desktop/trash.hpp"

namespace varneth::worlds {

namespace {

std::optional<std::string> text_at(core::NbtValue const* value) {
    auto const* string = value ? value->get_if<core::NbtString>() : nullptr;
    if (!string) return std::nullopt;
    return core::nbt_string_to_text(*string);
}

// A number of any integer width, for flags the game has stored as bytes and as ints.
std::optional<std::int64_t> number_at(core::NbtValue const* value) {
    if (!value) return std::nullopt;
    if (auto const* b = value->get_if<std::int8_t>()) return *b;
    if (auto const* s = value->get_if<std::int16_t>()) return *s;
    if (auto const* i = value->get_if<std::int32_t>()) return *i;
    if (auto const* l = value->get_if<std::int64_t>()) return *l;
    return std::nullopt;
}

std::string mode_of(core::NbtValue const& data) {
    auto const* settings = core::nbt_get(data, "difficulty_settings");
    if (number_at(core::nbt_get(data, "hardcore")).value_or(0) != 0 ||
        (settings && number_at(core::nbt_get(*settings, "hardcore")).value_or(0) != 0)) {
        return "Hardcore";
    }
    switch (number_at(core::nbt_get(data, "GameType")).value_or(0)) {
        case 1: return "Creative";
        case 2: return "Adventure";
        case 3: return "Spectator";
        default: return "Survival";
    }
}

// The mod names a list holds: plain texts, or compounds naming the mod under `key`.
void add_mods(core::NbtValue const* list, std::string_view key, std::vector<std::string>& mods) {
    auto const* entries = list ? list->get_if<core::NbtList>() : nullptr;
    if (!entries) return;
    for (auto const& entry : *entries) {
        auto name = entry.is<core::NbtString>() ? text_at(&entry) : text_at(core::nbt_get(entry, key));
        if (name) mods.push_back(*name);
    }
}

std::uint64_t folder_size(fs::path const& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
            total += it->file_size(ignored);
        }
    }
    return total;
}

// Every file under `folder` (links left out), by its path relative to it. A FIFO, a
// socket or a device, which has no contents to archive, is handed to `left_out`.
Result<std::vector<fs::path>> files_under(fs::path const& folder, std::function<void(fs::path const&)> const& left_out) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        auto own = it->symlink_status(ignored);
        if (fs::is_regular_file(own)) {
            files.push_back(fs::relative(it->path(), folder, ignored));
        } else if (left_out && fs::exists(own) && !fs::is_directory(own) && !fs::is_symlink(own)) {
            left_out(it->path());
        }
    }
    if (error) {
        return fail("{}: {}", folder.string(), error.message());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string local_time_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return fmt::format("{:%Y-%m-%d_%H-%M-%S}", local);
}

DataPack pack_record(fs::path const& path, bool enabled) {
    DataPack pack{path.filename().string(), path, "", enabled};
    if (auto meta = packs::read_pack_meta(path)) {
        pack.description = packs::pack_description(*meta);
    }
    return pack;
}

// Writes `datapacks.json` with `name` taken out of its "disabled" list, keeping the
// rest of the file; nothing when it isn't listed there.
Result<void> forget_disabled(fs::path const& world, std::string const& name) {
    if (!datapacks::disabled_datapacks(world).contains(name)) return {};
    auto path = world / "datapacks.json";
    auto text = TRY(base::read_file_if_exists(path, base::k_record_file_limit));
    auto document = nlohmann::ordered_json::parse(text ? *text : std::string("{}"), nullptr, false);
    auto& disabled = document["disabled"];
    disabled.erase(std::remove(disabled.begin(), disabled.end(), name), disabled.end());
    TRY(base::write_file_atomic(path, document.dump(2) + "\n"));
    return {};
}

// A zip's entries must read as names, hold `pack.mcmeta` and a `data` folder, and the
// meta must be a pack's.
Result<void> check_datapack_zip(fs::path const& file, std::string const& shown) {
    // A FIFO or a device is said to be what it is; the archive reader never waits on one.
    if (struct stat info {}; ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return fail("{}: not a regular file", shown);
    }
    auto archive = archives::open_zip_checked(file);
    if (!archive) {
        return fail("{}: {}", shown, archive.error());
    }
    bool meta = false;
    bool data = false;
    for (auto const& name : (*archive)->names()) {
        if (!base::is_valid_utf8(name)) {
            return fail("{} has an entry whose name can't be read: {}", shown, base::utf8_lossy(name));
        }
        meta = meta || name == "pack.mcmeta";
        data = data || name.starts_with("data/");
    }
    if (!meta) return fail("{} is not a pack: it has no pack.mcmeta.", shown);
    if (!data) return fail("{} has no data folder: it is a resource pack, not a data pack.", shown);
    auto parsed = packs::read_pack_meta(file);
    if (!parsed || !parsed->contains("pack") || !(*parsed)["pack"].is_object()) {
        return fail("{} is not a data pack the game reads", shown);
    }
    return {};
}

}  // namespace

std::optional<World> read_world(fs::path const& folder) {
    auto level = folder / "level.dat";
    struct stat info {};
    if (::stat(level.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    World world;
    world.folder = folder.filename().string();
    world.path = folder;
    world.name = world.folder;
    world.mode = "Survival";
    world.last_played = std::chrono::system_clock::from_time_t(info.st_mtime);
    if (auto file = core::read_nbt_file(level, core::k_nbt_limits)) {
        if (auto const* data = core::nbt_get(file->document.value, "Data")) {
            if (auto name = text_at(core::nbt_get(*data, "LevelName"))) {
                auto trimmed = base::trim_white_space(*name);
                if (!trimmed.empty()) world.name = std::string(trimmed);
            }
            if (auto const* version = core::nbt_get(*data, "Version")) {
                world.version = text_at(core::nbt_get(*version, "Name"));
            }
            if (auto played = number_at(core::nbt_get(*data, "LastPlayed"))) {
                world.last_played = std::chrono::system_clock::time_point(std::chrono::milliseconds(*played));
            }
            world.mode = mode_of(*data);
            if (auto const* fml = core::nbt_get(*data, "fml")) {
                auto const* loading = core::nbt_get(*fml, "LoadingModList");
                if (auto const* entries = loading ? loading->get_if<core::NbtList>() : nullptr) {
                    for (auto& id : prepare::mod_ids(*entries)) world.mods.push_back(std::move(id));
                }
            }
            if (auto const* own = core::nbt_get(*data, "varneth")) add_mods(core::nbt_get(*own, "ContentModList"), "id", world.mods);
        }
    }
    std::error_code error;
    if (fs::is_regular_file(folder / "icon.png", error)) world.picture = folder / "icon.png";
    world.size = folder_size(folder);
    return world;
}

std::vector<World> list_worlds(fs::path const& game_folder) {
    std::vector<World> worlds;
    base::remove_stale_staging(game_folder / "saves");
    auto names = base::utf8_entry_names(game_folder / "saves");
    if (!names) return worlds;
    std::sort(names->begin(), names->end());
    for (auto const& name : *names) {
        if (base::is_staging_name(name)) continue;  // a copy still being made
        if (auto world = read_world(game_folder / "saves" / name)) worlds.push_back(std::move(*world));
    }
    std::stable_sort(worlds.begin(), worlds.end(),
                     [](World const& a, World const& b) { return a.last_played > b.last_played; });
    return worlds;
}

Result<World> find_world(fs::path const& game_folder, std::string_view text) {
    auto saves = game_folder / "saves";
    std::string wanted(text);
    if (base::is_single_folder_name(wanted)) {
        if (auto world = read_world(saves / wanted)) return *world;
    }
    auto names = base::utf8_entry_names(saves);
    if (names) {
        std::sort(names->begin(), names->end());
        for (auto const& name : *names) {
            if (base::is_staging_name(name)) continue;
            auto world = read_world(saves / name);
            if (world && base::equal_ignoring_ascii_case(world->name, wanted)) return *world;
        }
    }
    return fail("No world {} in {}", text, saves.string());
}

namespace {

// The process that holds a world's `session.lock`, as the system tells it: Varneth's
// game and the launcher's own commands lock the whole file, which the kernel's lock
// list names with its process; the Java game locks a record of it, whose process the
// record lock's own query names. "process 4321 (java)", or none when neither tells.
std::optional<std::string> world_lock_holder(fs::path const& lock_file, int fd) {
    std::optional<int> holder;
    if (auto opened = base::FileLock::open(lock_file); opened) {
        if (auto holders = opened->other_holders(); holders && !holders->empty()) holder = holders->front();
    }
    if (!holder) {
        struct flock record {};
        record.l_type = F_WRLCK;
        record.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &record) == 0 && record.l_type != F_UNLCK && record.l_pid > 0) holder = record.l_pid;
    }
    if (!holder) return std::nullopt;
    auto program = base::read_whole_file(fmt::format("/proc/{}/comm", *holder), 256);
    auto name = program ? base::trim_white_space(*program) : std::string_view();
    if (name.empty()) return fmt::format("process {}", *holder);
    return fmt::format("process {} ({})", *holder, base::utf8_lossy(name));
}

// The lock of the world in `folder`, or why it can't be had: `in_use` with the holder
// when another holds it, `error` otherwise.
struct WorldLockRefusal {
    bool in_use = false;
    std::optional<std::string> holder{};
    std::string error{};
};

Result<base::UniqueFd, WorldLockRefusal> take_world_lock(fs::path const& folder) {
    auto path = folder / "session.lock";
    base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        return tl::unexpected(WorldLockRefusal{.error = base::path_error(path, errno)});
    }
    // The Java game locks a record of the file and Varneth's game the whole file: the
    // world is free only when both are.
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fcntl(fd.get(), F_OFD_SETLK, &record) != 0) {
        int error = errno;
        if (error == EWOULDBLOCK || error == EAGAIN || error == EACCES) {
            return tl::unexpected(WorldLockRefusal{.in_use = true, .holder = world_lock_holder(path, fd.get())});
        }
        return tl::unexpected(WorldLockRefusal{.error = base::path_error(path, error)});
    }
    return fd;
}

std::string refusal_text(World const& world, WorldLockRefusal const& refusal) {
    return refusal.in_use ? world_in_use(world, refusal.holder) : refusal.error;
}

}  // namespace

std::string world_in_use(World const& world, std::optional<std::string> const& holder) {
    return fmt::format("The world {} is in use{}: it is open in the game, or being backed up, copied or moved to the "
                       "trash. Try again once that is done.",
                       world.name, holder ? " by " + *holder : std::string());
}

bool is_world_in_use(World const& world, std::string_view error) {
    return error == world_in_use(world) || error.starts_with(fmt::format("The world {} is in use by ", world.name));
}

Result<base::UniqueFd> lock_world(World const& world) {
    auto lock = take_world_lock(world.path);
    if (!lock) return fail(refusal_text(world, lock.error()));
    return std::move(*lock);
}

Result<std::vector<base::UniqueFd>> lock_worlds(fs::path const& game_folder) {
    std::vector<base::UniqueFd> locks;
    std::error_code error;
    auto saves = game_folder / "saves";
    for (fs::directory_iterator it(saves, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        auto const& path = it->path();
        // A world the game is making has its lock before its level.
        bool world = it->is_directory(ignored) && !base::is_staging_name(path.filename().string()) &&
                     (fs::exists(fs::symlink_status(path / "level.dat", ignored)) ||
                      fs::exists(fs::symlink_status(path / "session.lock", ignored)));
        // A world this user can't write into (read-only media) takes no lock file, and
        // no game of this user writes it either.
        if (!world || ::access(path.c_str(), W_OK) != 0) continue;
        auto lock = take_world_lock(path);
        if (!lock) {
            // Only a world in use is read for the name its refusal gives.
            auto named = read_world(path);
            World bare{.folder = path.filename().string(), .path = path, .name = path.filename().string()};
            return fail(refusal_text(named ? *named : bare, lock.error()));
        }
        locks.push_back(std::move(*lock));
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        return fail("{}: {}", saves.string(), error.message());
    }
    return locks;
}

std::string unique_file_name(fs::path const& folder, std::string_view base, std::string_view extension, int first) {
    std::string cleaned;
    for (char c : base) {
        bool refused = std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos ||
                       static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        cleaned += refused ? '_' : c;
    }
    std::string stem(base::trim_white_space(cleaned));
    if (stem.empty()) stem = "World";
    auto free = [&](std::string const& name) {
        std::error_code error;
        return !fs::exists(fs::symlink_status(folder / name, error));
    };
    if (first == 0) {
        auto name = stem + std::string(extension);
        if (free(name)) return name;
    }
    for (int n = std::max(first, 1);; ++n) {
        auto name = fmt::format("{} ({}){}", stem, n, extension);
        if (free(name)) return name;
    }
}

namespace {

// A backup's temporary: "{name}.zip.{pid}.{n}.tmp", or the "{name}.zip.XXXXXX" that
// libzip made beside the archive in earlier versions.
base::TemporaryName partial_archive(std::string_view name) {
    if (auto zip = name.rfind(".zip."); zip != std::string_view::npos) {
        if (auto ours = base::atomic_write_temporary(name.substr(0, zip + 4), name); ours.ours) return ours;
    }
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || !name.substr(0, dot).ends_with(".zip")) return {};
    auto tail = name.substr(dot + 1);
    bool ours = tail.size() == 6 && std::all_of(tail.begin(), tail.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) != 0;
                });
    return {.ours = ours};
}

}  // namespace

Result<fs::path> backup_world(fs::path const& game_folder, World const& world,
                              std::function<void(fs::path const&)> const& left_out) {
    auto lock = TRY(lock_world(world));
    auto backups = game_folder / "backups";
    std::error_code error;
    fs::create_directories(backups, error);
    if (error) {
        return fail("{}: {}", backups.string(), error.message());
    }
    // One that a killed run left (a process that is gone, or for minutes unchanged) is
    // as big as the world.
    base::remove_stale_temporaries(backups, partial_archive, std::chrono::minutes(5));
    auto stem = local_time_stamp() + "_" + world.folder;
    // The archive is written into a temporary of this run, the one name a signal's
    // handler has to remove, and renamed once whole: nothing partial stays under any name.
    auto temporary = backups / base::atomic_write_temporary_name(unique_file_name(backups, stem, ".zip", 0));
    base::RemovedOnSignal removed_when_ended(temporary);
    auto written = [&]() -> Result<fs::path> {
        auto files = TRY(files_under(world.path, left_out));
        auto zip = TRY(archives::ZipWriter::create_in(TRY(base::create_new_file(temporary, 0644)), temporary));
        for (auto const& file : files) {
            TRY(zip->add_file(world.folder + "/" + file.generic_string(), world.path / file));
        }
        TRY(zip->finish());
        // A name free at this moment, taken in the same step that finds it so: a backup
        // made in the same second never lands on another.
        while (true) {
            auto path = backups / unique_file_name(backups, stem, ".zip", 0);
            auto placed = base::rename_no_replace(temporary, path);
            if (placed) return path;
            if (placed.error() != EEXIST) return fail(base::path_error(path, placed.error()));
        }
    }();
    if (!written) {
        fs::remove(temporary, error);
        return fail("Could not back up {}: {}", world.name, written.error());
    }
    return *written;
}

Result<World> copy_world(World const& world) {
    auto lock = TRY(lock_world(world));
    auto parent = world.path.parent_path();
    if (parent.empty()) {
        return fail("A world folder has a parent");
    }
    base::remove_stale_staging(parent);
    auto folder = unique_file_name(parent, world.name, "", 1);
    auto copy = parent / folder;
    // Built under a hidden name and renamed once whole: a copy cut off part-way is
    // never listed as a second world, and the next look removes it.
    auto staged = parent / base::staging_name(folder);
    auto made = [&]() -> Result<void> {
        // A link is never copied as a link, which would leave the copy sharing what it
        // names with the original; a FIFO, a socket or a device ends the copy, named.
        if (auto copied = base::copy_folder(world.path, staged, {.what = "world"}); !copied) {
            return fail("Could not copy {}: {}", world.name, base::copy_error(copied.error(), copy));
        }
        // The copy is told apart in the game's own list by its level name.
        auto level = staged / "level.dat";
        if (auto file = core::read_nbt_file(level, core::k_nbt_limits)) {
            if (auto* data = core::nbt_get_mut(file->document.value, "Data")) {
                if (auto* compound = data->get_if<core::NbtCompound>()) {
                    compound->insert_or_assign(core::nbt_string_from_text("LevelName"),
                                               core::nbt_string_from_text(folder));
                    if (auto written = core::write_nbt_file(level, file->document, file->compression, core::k_nbt_limits);
                        !written) {
                        // Named by the copy's own place, not the staging name it is built under.
                        std::string why = written.error();
                        if (why.starts_with(staged.string())) why.replace(0, staged.string().size(), copy.string());
                        return fail("Could not copy {}: {}", world.name, why);
                    }
                }
            }
        }
        return base::rename_file(staged, copy);
    }();
    if (!made) {
        std::error_code ignored;
        fs::remove_all(staged, ignored);
        return fail(made.error());
    }
    auto copied = read_world(copy);
    if (!copied) {
        return fail("{} has no level.dat", copy.string());
    }
    return *copied;
}

Result<void> trash_world(World const& world) {
    auto lock = TRY(lock_world(world));
    if (auto moved = desktop::move_to_trash(world.path); !moved) {
        return fail("Could not move {} to the trash: {}", world.name, moved.error());
    }
    return {};
}

Result<std::vector<DataPack>> world_datapacks(fs::path const& world) {
    auto entries = TRY(datapacks::list_datapacks(world.parent_path().parent_path(), world.filename().string()));
    std::vector<DataPack> packs;
    for (auto const& entry : entries) {
        packs.push_back(pack_record(entry.path, entry.enabled));
    }
    return packs;
}

Result<void> check_datapack(fs::path const& file) {
    auto shown = file.filename().string();
    std::error_code error;
    if (!fs::is_directory(file, error)) return check_datapack_zip(file, shown);
    if (!fs::is_regular_file(file / "pack.mcmeta", error)) {
        return fail("{} is not a pack: it has no pack.mcmeta.", shown);
    }
    if (!fs::is_directory(file / "data", error)) {
        return fail("{} has no data folder: it is a resource pack, not a data pack.", shown);
    }
    return {};
}

Result<DataPack> add_datapack(fs::path const& world, fs::path const& file) {
    auto shown = file.filename().string();
    std::error_code error;
    bool folder = fs::is_directory(file, error);
    TRY(check_datapack(file));
    auto folder_path = world / "datapacks";
    fs::create_directories(folder_path, error);
    if (error) {
        return fail("{}: {}", folder_path.string(), error.message());
    }
    // The copy is made whole under a hidden name and only then takes the pack's: a kill
    // part-way leaves no cut-off pack that the game would list as on. What a process
    // that is gone left there goes now.
    base::remove_stale_staging(folder_path);
    auto extension = folder ? std::string() : file.extension().string();
    auto stem = folder ? shown : file.stem().string();
    // The free name is taken in the step that checks it: another add of a pack of the
    // same name at the same moment gets the next.
    auto place = [&](auto const& rename) -> Result<fs::path> {
        for (;;) {
            auto target = folder_path / unique_file_name(folder_path, stem, extension, 0);
            auto placed = rename(target);
            if (placed) return target;
            if (placed.error() != EEXIST) {
                return fail("Could not copy {}: {}", shown, base::path_error(target, placed.error()));
            }
        }
    };
    fs::path target;
    if (folder) {
        static std::atomic<unsigned> s_sequence{0};
        auto staged = folder_path / base::staging_name(fmt::format("folder.{}", s_sequence.fetch_add(1)));
        auto placed = [&]() -> Result<fs::path> {
            if (auto copied = base::copy_folder(file, staged, {.what = "data pack"}); !copied) {
                return fail("Could not copy {}: {}", shown, base::copy_error(copied.error(), folder_path));
            }
            return place([&](fs::path const& name) { return base::rename_no_replace(staged, name); });
        }();
        if (!placed) {
            std::error_code ignored;
            fs::remove_all(staged, ignored);
            return tl::unexpected(placed.error());
        }
        target = *placed;
    } else {
        auto staged = base::StagedFile::copy_of(file, folder_path);
        if (!staged) {
            return fail("Could not copy {}: {}", shown, base::copy_error(staged.error(), folder_path));
        }
        // The copy is what the game will read, so it is the one checked.
        TRY(check_datapack_zip(staged->path(), shown));
        target = TRY(place([&](fs::path const& name) { return staged->place_at(name); }));
    }
    // A pack added by hand is on, even when an earlier one of that name was turned off.
    TRY(forget_disabled(world, target.filename().string()));
    return pack_record(target, true);
}

Result<DataPack> find_datapack(fs::path const& world, std::string_view text) {
    for (auto const& pack : TRY(world_datapacks(world))) {
        if (pack.file == text || pack.file == std::string(text) + ".zip") return pack;
    }
    return fail("No data pack {} in {}", text, (world / "datapacks").string());
}

Result<void> trash_datapack(fs::path const& world, DataPack const& pack) {
    if (auto moved = desktop::move_to_trash(pack.path); !moved) {
        return fail("Could not move {} to the trash: {}", pack.file, moved.error());
    }
    return forget_disabled(world, pack.file);
}

}  // namespace varneth::worlds
