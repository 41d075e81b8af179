// The storage inventory: everything below the launcher data folder and the instances'
// game folders that the launcher can make or fetch again, as items in five categories,
// listed in a fixed order. Worlds, instance settings and anything else a user made are
// never listed. Every item is reached without a link below its root; a link where a
// folder or file is expected fails the whole walk. Measuring reads only metadata:
// allocated bytes, each (device, inode) once.
// Thread rule: the caller's thread, while it holds the storage lock; nothing is kept
// between walks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/files.hpp"
#include "game/leases/storage_error.hpp"

namespace varneth::storage {

// The value is the row order of the report.
enum class StorageCategory : std::uint8_t {
    BuildFiles = 0,
    PrebuiltGames = 1,
    SpareGameBuilds = 2,
    RustCompiler = 3,
    OtherCaches = 4,
};

inline constexpr std::size_t k_category_count = 5;

// "build-files", "prebuilt-games", "spare-game-builds", "rust-compiler", "other-caches".
std::string_view category_name(StorageCategory category);

// A folder that items are relative to: its canonical path and, when it existed, an
// `O_PATH` handle shared by every item made under it.
struct StorageRoot {
    std::filesystem::path path;
    std::shared_ptr<base::UniqueFd const> handle;
};

struct StorageItem {
    std::filesystem::path relative;  // plain name components only
    std::filesystem::path full;
    std::optional<std::filesystem::path> owner{};  // the instance game folder it was found in
    std::shared_ptr<base::UniqueFd const> root_handle{};
    bool links_tolerated = false;
    StorageCategory category = StorageCategory::OtherCaches;
};

leases::StorageResult<StorageRoot> open_storage_root(std::filesystem::path const& path);
// Resolves links above the folder; a link at the folder itself is refused.
leases::StorageResult<StorageRoot> open_storage_root_resolved(std::filesystem::path const& path);
leases::StorageResult<StorageItem> make_storage_item(StorageRoot const& root, std::filesystem::path const& relative,
                                                         StorageCategory category);

// ".last-used" and ".{name}.last-used".
bool is_last_used_mark(std::string_view name);

// What the walk asks of versions; tests replace them.
struct VersionQuestions {
    // Whether a native build takes resources from the version.
    std::function<bool(std::string const&)> used_by_native_build;
    std::function<bool(std::string const&)> running;
};

// The installed native builds' records and the running-game check.
VersionQuestions default_version_questions();

struct WalkInput {
    StorageRoot lock_root;
    std::chrono::system_clock::time_point now;
    VersionQuestions versions = default_version_questions();
};

leases::StorageResult<std::vector<StorageItem>> walk_storage_items(WalkInput const& input);

// One directory or regular file reached inside an item.
struct MeasuredEntry {
    dev_t device;
    ino_t inode;
    std::uint64_t bytes;  // allocated
};
using Measurement = std::vector<MeasuredEntry>;

struct FileKey {
    dev_t device;
    ino_t inode;
    bool operator==(FileKey const&) const = default;
};
struct FileKeyHash {
    std::size_t operator()(FileKey const& key) const noexcept {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.device) * 1000003u ^ key.inode);
    }
};
using SeenFiles = std::unordered_set<FileKey, FileKeyHash>;

// The folders and regular files of a tree, each once; a link is passed over when
// tolerated and refused otherwise, and a FIFO, socket or device is passed over (never
// opened), so a count never stops at one.
leases::StorageResult<void> measure_tree(std::filesystem::path const& path, SeenFiles& seen, bool links_tolerated,
                                             Measurement& out);
leases::StorageResult<Measurement> measure_storage_item(StorageItem const& item);
// Every item's measurement, in item order, measured on a few threads at once; the
// first refusal in item order fails the whole.
leases::StorageResult<std::vector<Measurement>> measure_storage_items(std::vector<StorageItem> const& items);
std::uint64_t category_bytes(std::vector<StorageItem> const& items, std::vector<Measurement> const& measurements,
                             StorageCategory category);
std::uint64_t unique_total_bytes(std::vector<Measurement> const& measurements);
// One item's bytes, each (device, inode) once.
std::uint64_t measurement_bytes(Measurement const& measurement);

// The allocated size of a folder tree; a link or special file inside fails.
leases::StorageResult<std::uint64_t> folder_size(std::filesystem::path const& path);

}  // namespace varneth::storage
