// Lists of files fetched by a few threads: a fixed job list, scoped threads that each
// take the next job by index from one shared counter, one slot for the first error, and
// a join before the caller goes on. Two runs use it: the pinned file lists (a Java
// runtime's files, the game's sounds), which skip files already in place by digest and
// stop on a cancel flag; and a loader installer's libraries, at most 8 threads, every
// job attempted even after a failure.
// Guarantees: a file lands under its name only after its digest (and size, when known)
// matched, through a whole-file write; the result is the first error in time.
// Thread rule: call from a plain thread; the fetcher is called from the worker threads
// at the same time and must allow that. Progress lines come from the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "game/java/pinned_files.hpp"

namespace varneth::minecraft {

namespace fs = std::filesystem;

using java::Fetcher;
using java::InstallProgress;

// One pinned file of a file list.
struct FileJob {
    std::optional<std::uint64_t> size;
    std::string url;
    fs::path path;
    std::string sha1;
};

// One library of a loader installer; without a digest the plain fetch is used.
struct LibraryJob {
    fs::path path;
    std::string url;
    std::optional<std::string> sha1;
};

// Whether a file-list run reports its first error as it is, or counted among the rest.
enum class ErrorReport { FirstAsItIs, Counted };

// The job's bytes after the size ("is {got} bytes, not the {size} Mojang lists") and
// digest ("is not the one Varneth pins (sha1 {actual})") checks.
Result<std::string> fetch_checked_file(Fetcher const& fetcher, FileJob const& job);

// Runs the file list on min(wanted, jobs) threads, at least one. Sends "{done} of
// {total} files" once a second. A failure is the first error as it is (when asked, or
// for a cancel), else "{failed} of {total} files failed, the first: {error}".
Result<void> download_files_parallel(std::vector<FileJob> const& jobs, std::size_t wanted_workers,
                                     Fetcher const& fetcher, std::atomic<bool> const& cancel,
                                     InstallProgress const& progress, ErrorReport report);

// Runs `worker` on min(items, 8) scoped threads and waits for them; the number of
// threads it started.
std::size_t bounded_worker_scope(std::size_t items, std::function<void()> const& worker);

// Fetches every library (each "{url} {error}" on failure, every job attempted) on the
// bounded scope; the first error recorded.
Result<void> download_libraries(std::vector<LibraryJob> const& jobs, Fetcher const& fetcher);

}  // namespace varneth::minecraft
