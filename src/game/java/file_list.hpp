// A list of pinned files fetched on a few threads, as a Java runtime's files are: each
// file already in place by its SHA-1 is skipped, each other one fetched whole, checked
// by the size and SHA-1 the list gives and written under its name.
// Guarantees: every job is handed out once; a file lands only whole and checked; a run
// that failed or was cancelled leaves the files it finished, which the next run skips.
// While a run lasts its counts are what the downloader's progress query shows.
// Thread rule: the caller blocks; the progress sink is called on the caller's thread,
// once a second; the fetcher is called on the workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "game/java/pinned_files.hpp"

namespace varneth::java {

// One file of a list.
struct DownloadJob {
    std::optional<std::uint64_t> size;
    std::string url;
    // 40 lower-case hexadecimal digits.
    std::string sha1;
    fs::path destination;
};

// The job's bytes, or why not: the fetch's own failure, "is {got} bytes, not the
// {size} Mojang lists", or "is not the one Varneth pins (sha1 {actual})". The two
// begin with "is" because the URL is put in front of them.
Result<std::string> fetch_checked_file(Fetcher const& fetcher, DownloadJob const& job);

// Fetches the jobs on min(workers, jobs) threads (at least one) and sends "{done} of
// {total} files" once a second. With `first_error_as_is` no job starts after a failure
// and that failure ("{url} {reason}", or a write's own text) is the result; without
// it every job is tried and the result is "{failed} of {total} files failed, the
// first: {error}". A cancel starts no further job and ends with the downloader's
// cancel sentence as it is.
Result<void> download_files_parallel(std::vector<DownloadJob> const& jobs, std::size_t workers,
                                     Fetcher const& fetcher, std::atomic<bool> const& cancel,
                                     InstallProgress const& progress, bool first_error_as_is);

}  // namespace varneth::java
