// Every file the mod browser puts on disk passes through here. `download_verified`
// fetches it over HTTPS from an allowed file server, `copy_verified` takes it from a
// local file; both refuse a record without a checksum before any byte moves, stage
// the bytes in a hidden ".{name}.part" beside the destination while hashing them, and
// rename the file into place only when its digest matches the one its source lists.
// Nothing half-written or unverified is ever left under the final name, and a failure
// never touches an existing file of that name. The partial file is locked while it is
// written and removed when a signal ends the process (SIGTERM, SIGINT, SIGHUP); one a
// process ended by SIGKILL left is swept, unlocked, by the next download into its folder.
// Thread rule: blocks the calling worker thread; no shared state but the HTTP agent
// cache. Callers never run two transfers of one file name into one folder at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/digest.hpp"
#include "base/result.hpp"

namespace varneth::mod_browser::downloads {

// One file of a version, as the sources list it.
struct SourceFile {
    std::string url{};
    std::string filename{};
    // Lower-case hexadecimal digests; Modrinth never lists SHA-256.
    std::optional<std::string> sha512{};
    std::optional<std::string> sha256{};
    std::optional<std::string> sha1{};
    // 0 when the source gives none.
    std::uint64_t size = 0;
    bool primary = false;

    bool operator==(SourceFile const&) const = default;
};

inline constexpr std::uint64_t k_largest_file = std::uint64_t{1} << 30;

// Receives the bytes so far divided by the listed size (by 1 when none is listed).
using Progress = std::function<void(float)>;

// The strongest digest the file lists (SHA-512, SHA-256, SHA-1): its label ("SHA-512",
// "SHA-256", "SHA-1"), kind and hexadecimal value; nothing when it lists none.
struct ListedDigest {
    std::string_view label;
    base::DigestKind kind;
    std::string hex;
};
std::optional<ListedDigest> strongest_digest(SourceFile const& file);

// "{label}:{hex}" of the strongest digest, as installed entries keep it.
std::optional<std::string> checksum_text(SourceFile const& file);

// A name the disk may take: 1 to 200 bytes, no leading ".", no trailing " " or ".",
// no control, reserved or direction characters, no device name stem.
bool safe_file_name(std::string_view name);

// The name with each of " * : < > ? | made "-", when `safe_file_name` then takes it.
std::optional<std::string> plain_file_name(std::string_view name);

// A release download of any repository on the code host: owner, repository,
// "releases", "download", tag and file, each a plain segment.
bool is_release_asset_url(std::string_view url);

// The record rules: a plain file name, a listed checksum, at most 1 GiB.
Result<void> check_fetch_file(SourceFile const& file);

// The allowed file servers (Modrinth's, CurseForge's two, Varneth's mod releases, or a
// code-host release download), then `check_fetch_file`.
Result<void> check_fetch_source(SourceFile const& file);

// The final path of the verified file in `folder`, or the finished sentence.
Result<std::filesystem::path> download_verified(SourceFile const& file, std::filesystem::path const& folder,
                                                Progress const& progress);

// The same from a local file already open for reading; `source_fd` is closed when the
// call ends, whatever the outcome.
Result<std::filesystem::path> copy_verified(SourceFile const& file, int source_fd, std::filesystem::path const& folder,
                                            Progress const& progress);

// A `file://` URL, when local files are allowed, opens the path after it and copies;
// every other URL downloads.
enum class LocalFiles { Refused, Allowed };
Result<std::filesystem::path> fetch_to_folder(SourceFile const& file, std::filesystem::path const& folder,
                                              LocalFiles local, Progress const& progress);

}  // namespace varneth::mod_browser::downloads
