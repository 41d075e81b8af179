// The refusal of lease, storage and native-cache work, and its sentences for the user.
// Run leases, installs, removals and clean-ups all report through it, so a folder in
// use reads the same wherever it stops the work.
// Thread rule: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/files.hpp"
#include "base/result.hpp"
#include "mod_package/holder/run_root.hpp"

namespace varneth::leases {

struct NativeCacheError {
    enum class Kind { Busy, LeaseUnknown, OutputsUnproven, UnsupportedFileSystem, UnexpectedEntry, SuppliesBuild,
                      VersionInUse, Io };
    Kind kind = Kind::Io;
    // The folder of `UnsupportedFileSystem` (when known), the path of `UnexpectedEntry`.
    std::optional<std::filesystem::path> path{};
    // The build of `SuppliesBuild`, the names of `VersionInUse`, the error of `Io`.
    std::string text{};

    static NativeCacheError busy() { return {.kind = Kind::Busy}; }
    static NativeCacheError io(std::string text) { return {.kind = Kind::Io, .text = std::move(text)}; }
    bool operator==(NativeCacheError const&) const = default;
};

template <class T>
using StorageResult = Result<T, NativeCacheError>;

// The error of a run-records operation: `Locked` is Busy, `BadPath` an unexpected
// entry, an I/O error its system text.
NativeCacheError from_record_error(mod_package::holder::RecordError const& error);

// Puts a path into an error: an Io error's text becomes "{path}: {error}", an
// unsupported file system without a folder gets this one; others stay as they are.
NativeCacheError error_with_path(std::filesystem::path const& path, NativeCacheError error);

// "A native build or cache cleanup is running. Try again when it finishes." and the
// other variants' texts, translated.
std::string native_cache_error_text(NativeCacheError const& error);

// The sentences of an unsupported file system and of a link or odd entry where a
// folder was expected; for the launcher's data folder (or a folder above it) they
// point to the launcher-home variable (`data_location::k_launcher_home_variable`) or to
// Settings.
std::string unsupported_filesystem_text(std::optional<std::filesystem::path> const& folder);
std::string unsafe_path_text(std::filesystem::path const& path);

// True when `path` is `folder` or lies below it, compared part by part.
bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& folder);

// The canonical path, or an Io error naming the path.
StorageResult<std::filesystem::path> real_path(std::filesystem::path const& path);

// Creates or refreshes the `.last-used` mark of a cache entry (inside a folder; beside
// a file as ".{name}.last-used") with the time now. A missing path is left alone; a
// path that is or passes through a link is an unexpected entry.
// The mark is created or emptied (mode 0666 before the umask) in its folder, opened
// component by component beneath the root.
StorageResult<void> touch_last_used(std::filesystem::path const& path);

// The absolute folder, each part opened below the last from "/" with openat2 and
// RESOLVE_BENEATH (no link, ".." or special link on the way), or, on a kernel without
// openat2, each with O_NOFOLLOW. The failure is the errno value.
Result<base::UniqueFd, int> open_folder_beneath_root(std::filesystem::path const& folder);

// Tests only: walk as a kernel without openat2 would.
void pretend_no_openat2_for_tests(bool pretend);

}  // namespace varneth::leases
