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
#include "mod_package/run_root.hpp"

namespace varneth::mod_package {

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

// Removes the complete, accounted-for records under `run-records` and gives their
// number; a record with anything unexpected is left alone. A failing system call ends
// the sweep with "{path}: {error}" (records already removed stay removed).
Result<std::size_t> sweep_run_records(RunGate const& gate);

}  // namespace varneth::mod_package
