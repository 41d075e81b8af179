// The single-player worlds of a game folder (`saves/<folder>` with a `level.dat`): read
// for lists, found by folder or name, backed up into a zip, copied beside themselves,
// moved to the trash; and the data packs of one world.
// Guarantees: `level.dat` is read under the NBT limits, and a damaged one still lists
// its world with fall-backs. A world the game has open (its `session.lock` held, by
// the game's record lock or its whole-file lock) is never backed up, copied or
// trashed: those take the lock first and refuse with its text. Nothing is deleted
// outright: worlds and packs go to the trash.
// Thread rule: any thread; blocking file work.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"

namespace varneth::worlds {

namespace fs = std::filesystem;

struct World {
    // The folder's name in `saves`.
    std::string folder;
    fs::path path{};
    // `LevelName` in `Data`, trimmed, else the folder's name.
    std::string name{};
    // The mods the level data lists (a mod loader's list and Varneth's own).
    std::vector<std::string> mods{};
    // The game version that last saved it.
    std::optional<std::string> version{};
    // `icon.png`, when there is one.
    std::optional<fs::path> picture{};
    std::chrono::system_clock::time_point last_played{};
    // "Survival", "Creative", "Adventure", "Spectator" or "Hardcore".
    std::string mode{};
    // Bytes of every file under the folder.
    std::uint64_t size = 0;
};

// The world in `folder`; none when it has no `level.dat`.
std::optional<World> read_world(fs::path const& folder);

// The worlds of `<game folder>/saves`, the most recently played first (ties keep their
// order); none when the folder is missing or unreadable.
std::vector<World> list_worlds(fs::path const& game_folder);

// The world whose folder is `text`, else the first whose name equals it ignoring ASCII
// case: "No world {text} in {saves}" otherwise.
Result<World> find_world(fs::path const& game_folder, std::string_view text);

// An exclusive lock on the world's `session.lock` (made when missing), taken without
// waiting and held until the descriptor closes; while the game or another command holds
// it, "The world {name} is in use by process {pid} ({program}): it is open in the game,
// or being backed up, copied or moved to the trash. Try again once that is done.", the
// holder left out when the system does not tell it.
Result<base::UniqueFd> lock_world(World const& world);
// That refusal, as lock_world words it, with the holder when known.
std::string world_in_use(World const& world, std::optional<std::string> const& holder = std::nullopt);
// Whether a failure of a world's change is that refusal (with any holder): the world in
// use, which the window words in its own sentence.
bool is_world_in_use(World const& world, std::string_view error);
// The locks of every world of `<game folder>/saves`, held together, so that a move or a
// copy of the whole game folder never takes a world the game is writing; the first
// world that can't be locked ends it with `lock_world`'s text.
Result<std::vector<base::UniqueFd>> lock_worlds(fs::path const& game_folder);

// The first free name in `folder`: `base` and `extension` (only when `first` is 0),
// then "{base} ({n}){extension}" from n = `first` (or 1). The base has " * / : < > ?
// \ | and control characters replaced by "_" and is trimmed; an empty one is "World".
std::string unique_file_name(fs::path const& folder, std::string_view base, std::string_view extension, int first);

// Zips the world into `<game folder>/backups/{date}_{time}_{folder}.zip`; the path. A
// FIFO, a socket or a device in the world has no contents to archive: each is left out
// and handed to `left_out`, to be told.
Result<fs::path> backup_world(fs::path const& game_folder, World const& world,
                              std::function<void(fs::path const&)> const& left_out = {});

// Copies the world beside itself as "{name} (n)", renaming the copy's level to match.
// A failed copy is removed again.
Result<World> copy_world(World const& world);

Result<void> trash_world(World const& world);

// ---- Data packs of one world: `datapacks/` with the off ones in `datapacks.json` ----

struct DataPack {
    // The file's or folder's name in `datapacks`.
    std::string file;
    fs::path path;
    // `pack.description` of its `pack.mcmeta` as plain text; empty when unread.
    std::string description;
    bool enabled = true;
};

// The data packs of a world, sorted by name; none without a `datapacks` folder.
Result<std::vector<DataPack>> world_datapacks(fs::path const& world);

// Nothing when the file (a zip or a folder) is a data pack the game reads; else the
// refusal: no pack, a resource pack, a zip with unreadable names.
Result<void> check_datapack(fs::path const& file);
// Copies a data pack (a zip, or a folder copied as a world is: no link followed out of
// it, no FIFO opened) into the world's `datapacks` under a free name and turns it on,
// after `check_datapack`. The copy is made whole (and a zip checked again) under a
// staging name before it takes its own, so a kill leaves the pack whole or absent, and
// the next add sweeps what a gone process staged.
Result<DataPack> add_datapack(fs::path const& world, fs::path const& file);

// The pack whose file is `text`, or `text` followed by ".zip": "No data pack {text} in
// {datapacks}" otherwise.
Result<DataPack> find_datapack(fs::path const& world, std::string_view text);

// Moves the pack to the trash, then takes it out of `datapacks.json`.
Result<void> trash_datapack(fs::path const& world, DataPack const& pack);

}  // namespace varneth::worlds
