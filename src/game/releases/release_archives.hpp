// Archives that become code: downloaded to a temporary sibling of their destination
// ("{destination}.part-{pid}"), hashed with SHA-256 on the way, compared with a digest
// from a signed source, and only then renamed into place; and unpacked into a folder
// with every entry name checked first.
//
// Guarantees: after a failed download neither the destination nor the temporary file
// exists, unless the destination existed before (it is then unchanged). Memory use is
// one 64 KiB buffer and the hash state, whatever the archive's size. A pinned archive
// is never read past its pinned size. Unpacking refuses, before anything of that entry
// touches the disk, absolute names, ".." parts, backslashes, links that point outside
// the folder (or are absolute), hard links to anything outside it, and special files;
// it never writes through a link. A failed unpack leaves what it already wrote: the
// caller owns the folder and removes it.
// Thread rule: every call blocks its caller for the whole transfer; two threads of one
// process must not download to one destination at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::releases {

struct CodeHost;
struct HostFailure;

// A fraction from 0.0 to 1.0; a download reports up to 0.9 and leaves the rest to its
// caller (unpacking, publishing).
using DownloadProgress = std::function<void(double fraction)>;

// Downloads a release archive through `release_by_url`. A size of 0 takes the answer's
// Content-Length, else scales progress as if the archive were 1 byte. The digest alone
// decides: a mismatch is "{name} doesn't match its signed checksum (corrupted or
// tampered with), so it was not installed. Try again." with the URL's last part.
Result<void> download_release_asset(CodeHost const& host, std::string_view url, std::uint64_t expected_size,
                                    std::string_view expected_sha256, std::filesystem::path const& destination,
                                    DownloadProgress const& progress);

// Where a pinned download's progress goes: (fraction × 0.9 + base) ÷ divisor, base and
// divisor read at each report, so one bar can cover several archives.
struct PinnedProgress {
    double base = 0.0;
    double divisor = 1.0;
    std::function<void(double fraction)> report;
};

// An archive whose size is pinned in the launcher or a signed list (the native-mod
// toolchain, the SDK's slices), fetched through `release_by_url`: never more than
// `size` bytes are taken; a longer body fails with `too_long` (by default "Rust
// toolchain archive exceeds its pinned size.", translated, after "Download interrupted: "). The cancellation check
// runs before each block; its failure ends the download with its message. The
// checksum message names the archive by `name`, the text the caller shows for it.
// A failure of the code host itself also leaves its facts in `failed` when given.
Result<void> download_pinned_archive(CodeHost const& host, std::string_view url, std::string_view name, std::uint64_t size,
                                     std::string_view expected_sha256, std::filesystem::path const& destination,
                                     PinnedProgress const& progress,
                                     std::function<Result<void>()> const& cancelled,
                                     std::optional<std::string> const& too_long = std::nullopt,
                                     std::optional<HostFailure>* failed = nullptr);

// How `unpack_release_archive` lays an archive out. By default every entry lands at
// its own name and nothing can stop the unpacking.
struct UnpackPlan {
    // The checked entry name (no leading "/", no ".." part) mapped to the name it lands
    // at below the folder, or nothing to pass the entry over. The landing name is
    // checked again, and a link is judged from where it lands.
    std::function<std::optional<std::string>(std::string_view entry)> place;
    // Called before each entry; its failure ends the unpacking with its text.
    std::function<Result<void>()> cancelled;
};

// Unpacks a release archive into the folder: gzip and tar when the name ends exactly
// with ".tar.gz", a ZIP archive otherwise. Failures: the operating system's text when
// the file can't be opened, the archive reader's text, or a refused entry's sentence.
// Modes are masked to 0755 (folders, executables) or 0644 (other files) and applied
// whatever the umask: an archive never makes a group- or world-writable file.
Result<void> unpack_release_archive(std::filesystem::path const& archive, std::string_view name,
                                    std::filesystem::path const& destination, UnpackPlan const& plan = {});

}  // namespace varneth::releases
