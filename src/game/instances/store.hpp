// The instance store: the records of every instance in `instances.json` of the
// launcher's data folder, the lock `instances.lock` that guards every change of it, the
// instance folders under `instances/` of Varneth's data folder, and the one ordered list
// of instances that the window, the command line and the MCP server show and search.
//
// Guarantees:
// - `instances.json` changes only under `instances.lock` (an exclusive flock, waited
//   for without a time-out), is re-read after the lock is taken and written whole
//   through a fresh temporary file and a rename, so a change made by another process
//   meanwhile is never lost and a reader sees the old or the new file, never a mix.
// - Nothing is cached: every operation reads the file and the folders again.
// - A record whose folder is gone is dropped ("stale"), but never when the folder names
//   could not be read, and never the main entry's or a port's or pack's record.
// Thread rule: any thread; one thread never takes the lock twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_lock.hpp"
#include "base/result.hpp"
#include "services/data_location/roots.hpp"
#include "game/instances/instance.hpp"

namespace varneth::instances {

// <folder>/instances.json: a missing file is an empty store; "{path}: {error}" when it
// can't be read; "{path}: expected a JSON object" when it doesn't start with "{";
// "{path}: {reader's message}" when it doesn't read as a store.
Result<Store> load_instances(fs::path const& folder);

// Writes <folder>/instances.json whole. On failure the previous file is untouched and
// no temporary file is left. Failures name `instances.json` or the folder.
Result<void> write_instances_file(fs::path const& folder, Store const& store);

// <folder>/instances.json read for a change of one record (`StoreText`), `each` shown
// every entry; nothing when the file is missing or not as the launcher writes it, and
// `load_instances` then reads it whole. "{path}: {error}" when it can't be read.
Result<std::unique_ptr<StoreText>> load_store_text(fs::path const& folder,
                                                   std::function<void(StoreText::Entry const&)> const& each = {});

// Writes <folder>/instances.json as `store` with `record` under `id`, as
// `write_instances_file` writes it.
Result<void> write_instances_record(fs::path const& folder, StoreText const& store, std::string_view id,
                                    Meta const& record);

// Writes <folder>/instances.json back as `store` was read.
Result<void> restore_instances_text(fs::path const& folder, StoreText const& store);

// The held lock on <folder>/instances.lock; released when dropped.
class InstancesLock {
public:
    explicit InstancesLock(base::FileLock lock) : m_lock(std::move(lock)) {}

private:
    base::FileLock m_lock;
};

// Creates the folder when missing and waits for the lock, exclusive unless asked
// otherwise. Held around a change of the store alone: a writer into one instance's
// folder holds that folder's lock instead (`hold_instance_home`).
// "{folder}: {error}" or "Could not lock {path}: {error}".
Result<InstancesLock> lock_instances(fs::path const& folder, base::LockMode mode = base::LockMode::Exclusive);

// The sub-folder names of <game root>/instances, sorted bytewise (links to folders
// count). Nothing when that folder is missing; "{path}: {error}" when it can't be read.
// A folder still being made (a staging name) is left out, and one that a make or an
// import of a process that is gone left (a copy cut off by a kill, worlds and all) is
// removed, so whatever lists or changes the instances clears it.
Result<std::optional<std::vector<std::string>>> list_instance_dirs(fs::path const& game_root);

// A hash of an instance folder's name, which `FolderCensus` and `RecordsNameCheck` add up.
std::uint64_t folder_name_hash(std::string_view name);

// The instance folders as a new instance's create needs them, without keeping the
// names of thousands: those among the names `list_instance_dirs` lists that equal the
// new name under ASCII case folding (`named`), and the sum of `folder_name_hash` over
// all of them but "varneth" (`name_sum`), which is the records' sum while every folder
// record names a folder and every folder has a record.
struct FolderCensus {
    std::vector<std::string> named;
    std::uint64_t name_sum = 0;
};

// Nothing named when the folder is missing.
Result<FolderCensus> instance_dirs_named(fs::path const& game_root, std::string_view name);

// Drops every record whose id is not "varneth", holds no ":" and names no folder on
// disk exactly (the folder names in any order).
// True when something was dropped.
bool prune_stale_records(Store& store, std::vector<std::string> const& folder_names);

// The folder of ported packs: `ports` in Varneth's data folder.
fs::path ports_dir();

// The ports under <game root>/ports and the packs under <game root>/varneth-packs, each
// only when its pack.json reads as its record. A missing folder is an empty list.
Result<std::vector<PackFolder>> list_ports(fs::path const& game_root);
Result<std::vector<PackFolder>> list_installed_packs(fs::path const& game_root);

// The port or pack at `folder`, read from its pack.json (a port's record, or the
// installed-pack record under varneth-packs); "{path}: {error}" when that file can't be
// read or doesn't read as its record.
Result<PackFolder> read_pack_folder(fs::path const& folder);

// The main entry, the folder entries, the ports and the packs, all but the main entry
// sorted by group (none first), then lower-cased display name; ties keep their order.
std::vector<Instance> assemble_instance_list(fs::path const& game_root, std::vector<std::string> const& folder_names,
                                             Store const* store, std::vector<PackFolder> const& ports,
                                             std::vector<PackFolder> const& packs);

// `assemble_instance_list` with the ports and packs read now; unreadable ones are none.
std::vector<Instance> build_instance_list(fs::path const& game_root, std::vector<std::string> const& folder_names,
                                          Store const* store);

// Whether an entry of `build_instance_list` shows `name` (equal under ASCII case
// folding), answered from the records and the folder, port and pack names alone,
// without making the entries: a new instance's name check among thousands.
bool instance_list_shows_name(fs::path const& game_root, std::vector<std::string> const& folder_names,
                              Store const& store, std::string_view name);

// A new instance's name checked against the records of the store's text, the ports
// and the packs, as `instance_list_shows_name` checks it but for the folders without a
// record of their own (`folders_show_name` over `instance_dirs_named` adds those):
// shown each entry as the text is read, it keeps the records that would show the name,
// and only their folders are looked at.
class RecordsNameCheck {
public:
    explicit RecordsNameCheck(std::string_view name);
    void see(StoreText::Entry const& entry);
    // Whether a kept record whose folder stands, the main entry, a port or a pack shows the name.
    bool shown(fs::path const& game_root, StoreText const& store) const;
    // The sum of `folder_name_hash` over the ids of the records of folders (neither
    // the main entry's, a port's nor a pack's): `FolderCensus::name_sum` unless a record
    // names a folder that is gone or a folder has no record.
    std::uint64_t name_sum() const { return m_name_sum; }

private:
    std::string m_name;
    std::vector<std::string> m_records;
    std::uint64_t m_name_sum = 0;
};

// Whether one of `named_folders` shows its own name: it has no record, or one without
// a name of its own.
bool folders_show_name(std::vector<std::string> const& named_folders, StoreText const& store);

// As `build_instance_list`, listing the folders itself; the first failure is returned.
Result<std::vector<Instance>> build_instance_list_strict(fs::path const& game_root, Store const& store);

// Every instance; never fails and never empty. Writes nothing but for setting aside a
// store that stands and does not read: stale records are left out of the list, not
// dropped from the file. A store that can't be read is said so on standard error.
std::vector<Instance> all_instances_for_roots(data_location::Roots const& roots);
std::vector<Instance> all_instances();

// The store of the launcher root, with a failure as "Could not read instance settings: {error}".
Result<Store> load_instances_or_message();

// The list, with every failure to read the store or the folders returned.
Result<std::vector<Instance>> all_instances_strict();

namespace detail {

// ".tmp" and six random ASCII letters and digits, not naming anything in `folder` now.
std::string fresh_temp_name(fs::path const& folder);
// Whether a name is one of `fresh_temp_name`'s.
base::TemporaryName store_temporary(std::string_view name);

}  // namespace detail

}  // namespace varneth::instances
