// Run records: the private folders under a run root's `run-records`, each holding the
// launch record `launch.json` that names the folders (trees) a game started through
// the runtime holder may use, and later the game's logs. The storage cleanup sweeps
// finished records while it holds the root's `gate` exclusively, so no launch is
// being prepared meanwhile; launches hold the gate shared.
// Everything goes through folder handles and compares folders and files by identity
// (device and inode), so a folder moved or replaced meanwhile is noticed rather than
// followed. The sweep removes nothing it cannot account for.
// Thread rule: any thread; a `RunGate` has one owner thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"
#include "mod_package/holder/local_control.hpp"
#include "mod_package/holder/run_root.hpp"

namespace varneth::mod_package::holder {

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(Identity const&, Identity const&) = default;
};

struct Tree {
    std::string path;  // absolute; any bytes
    Identity identity;
    std::optional<Identity> complete;  // of the folder's `.installed`, when it needs one
};

struct Entry {
    std::uint8_t version = 1;
    std::string data;  // the run root, canonical
    std::vector<Tree> trees;
};

struct Record {
    std::uint8_t version = 1;
    std::array<std::uint8_t, 16> key{};
    Entry entry;
    std::array<Identity, 2> roots{};
};

inline constexpr std::size_t k_launch_record_limit = 65536;

// Operating-system text (any bytes) as {"Unix":[bytes]}.
std::string os_text_json(std::string_view text);
// Compact JSON, keys in field order.
std::string tree_json(Tree const& tree);
std::string entry_json(Entry const& entry);

// `launch.json` as compact JSON, keys in order, paths as {"Unix":[bytes]}.
std::string launch_record_json(Record const& record);

// Reads `launch.json`; a wrong version gives "unknown control version", a relative
// path "control path must be absolute", a Windows path "cannot deserialize Windows OS
// string on Unix".
Result<Record> read_launch_record(std::string_view text);

// The root's handle and its `gate`, locked exclusively.
struct RunGate {
    std::filesystem::path path;
    base::UniqueFd root;
    LockedFile gate;
};

// Locks the existing `gate` of the root exclusively without waiting: `Locked` while a
// launch holds it; nothing is created.
RecordResult<RunGate> lock_run_gate_exclusive(std::filesystem::path const& root);

// ---- Preparing a record for a launch ------------------------------------------------

// Words a folder-handle or gate failure for the user: a gate held by the cleanup is
// "The game's folders are being cleaned up by the launcher. Wait for it to finish, then
// start Varneth again." (would block); a system error keeps its kind; an unsupported
// file system or a path that is not plain is invalid input.
ControlError gate_error(RecordError const& error);

// A folder the game may use, as `game_entry_trees` asks for it: canonical, and whether
// it must carry an empty `.installed`.
struct TreeRequest {
    std::string path;
    bool needs_marker = false;
    bool operator==(TreeRequest const&) const = default;
};

// How the holder finds and proves the record.
struct RecordLocation {
    std::uint8_t version = 1;
    Tree tree;  // the record folder, without a marker
    std::array<std::uint8_t, 16> key{};
    Identity file;  // of `launch.json`
};

// One opened tree: its folder handle and, when it has one, its marker's.
struct OpenTree {
    Tree tree;
    base::UniqueFd folder;
    base::UniqueFd marker;
};

// What a launch holds from preparing its record until the holder was told to commit
// (or the start failed): the trees' handles and leases, the open `launch.json` and the
// root's shared gate, which keeps the cleanup's sweep away meanwhile.
struct PreparedRun {
    Entry entry;
    RecordLocation record;
    std::vector<OpenTree> trees;
    std::vector<PathRecord> leases;
    base::UniqueFd launch_file;
    RunRoot root;
};

// The identity of a folder named by an absolute path, resolved to its canonical form.
ControlResult<Identity> launch_directory_identity(std::filesystem::path const& path);

// Writes a new record under `run_root`/run-records for 1 to 15 requested trees (the
// record folder is added as the last tree), with `launch.json` (0600) naming them and
// the identities of the two root folders, each of which must be one of the trees.
// Nothing of the game's command or environment is written. A failure closes what was
// opened and removes the record folder again.
ControlResult<PreparedRun> prepare_run_record(std::filesystem::path const& run_root,
                                              std::vector<TreeRequest> const& requests,
                                              std::filesystem::path const& working_directory,
                                              std::array<std::filesystem::path, 2> const& roots);

// Opens every tree of the run again: the same folder, and the same marker exactly when
// it had one; any change is "invalid data".
ControlResult<void> check_trees_again(PreparedRun const& run);

// Removes the complete, accounted-for records under `run-records` and gives their
// number; a record with anything unexpected is left alone. A failing system call ends
// the sweep with "{path}: {error}" (records already removed stay removed).
Result<std::size_t> sweep_run_records(RunGate const& gate);

}  // namespace varneth::mod_package::holder
