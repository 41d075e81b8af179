// The copy engine of a data move. Every regular file is copied, flushed to disk, read
// back and compared by SHA-256 with its source before it gets its permission bits and is
// reported; every folder gets its bits and is flushed once all its entries are in. Only
// contents, the folder structure, internal relative links and permission bits are
// carried over; owners and times are not. The source is only read, never changed.
// The files go in batches: a batch is copied on several threads (the source hashed from
// the reads that fill the copy), the destination's file system flushed in one pass, and
// each copy flushed, read back and compared on the threads again; then the batch is
// reported in listing order and its first failure in that order stops the copy. Several
// files at once keep the disks busy where one at a time would wait on every flush.
// Thread rule: any thread; the reporter is called on the calling thread, the test hook on
// the copy's own threads.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::relocation {

namespace fs = std::filesystem;

// Receives progress labels; its failure (the move was cancelled) stops the copy.
using Reporter = std::function<Result<void>(std::string_view label)>;

// Tests only: runs for each regular file once its copy is flushed, before it is verified,
// on one of the copy's threads.
using CopyHook = std::function<void(fs::path const& source)>;

// Creates that one folder (its parent must exist) with mode 0700.
Result<void> create_copy_folder(fs::path const& path);

// The link's text when it is a relative link that stays inside `source_root`: no empty
// piece, no leading or trailing slash, no ".", its ".." pieces first and no more of them
// than its folder lies below the root, and at least one ordinary name. Nothing for any
// other link; the system's error when the link cannot be read.
Result<std::optional<std::string>> internal_link_target(fs::path const& source_root, fs::path const& link);

// Copies `source` (a folder, file or internal link below `source_root`) to `destination`,
// leaving out the paths of `skips` and the location file's bootstrap files (the file,
// `migration.lock` and `location.json.new` beside it). A missing source becomes an empty
// folder. The first failure stops the copy; nothing copied is removed. A source file that
// changes while it is copied fails with "Source changed during copying: …", also when its
// digest no longer matches the copy.
Result<void> copy_verified_tree(fs::path const& source_root, fs::path const& source, fs::path const& destination,
                                fs::path const& location_file, std::span<fs::path const> skips,
                                Reporter const& report, CopyHook const& before_verify = {});

}  // namespace varneth::relocation
