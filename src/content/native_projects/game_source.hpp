// The game's own source at one commit, as mod discovery and the mixins road read it:
// the code host's archive of the commit, unpacked with every entry kept inside its
// folder (links and special entries skipped), marked with its revision, and kept in
// native/source/{commit} for later builds of the same commit.
// Guarantees: a source folder counts only once its ".varneth-revision" marker exists;
// the download and what it unpacks are capped, and a failed unpack leaves no folder.
// Thread rule: the native build's thread, under the build lock; the stop check is asked
// before every entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "game/releases/code_host.hpp"

namespace varneth::native_projects {

// "Build cancelled" once a stop was asked for, nothing otherwise.
using StopCheck = std::function<Result<void>()>;

// Where commit archives come from: the code host's archive endpoint, asked for
// `{archive_base}/{game repository}/tar.gz/{commit}`.
struct GameSourcePlace {
    releases::CodeHost host;
    std::string archive_base;

    // The game's repository on the standard code host.
    static GameSourcePlace standard();
};

// What a game source may be at most, downloaded and unpacked: far above the game's
// source, and a bound on the disk an endless archive could fill.
inline constexpr std::uint64_t k_game_source_limit = 2ull << 30;

// Streams the body at `url` into `file` (created new), at most `limit` bytes, asking
// `stop` before every block; gives the body's SHA-256, or nothing for a 404. A longer
// body fails with `too_large`.
Result<std::optional<std::string>> download_capped(releases::CodeHost const& host, std::string const& url,
                                                   std::filesystem::path const& file, std::uint64_t limit,
                                                   std::string const& too_large, StopCheck const& stop);

// Exactly 40 characters of 0-9 and a-f.
bool is_commit_id(std::string_view text);

// Unpacks the gzip-compressed tar at `url` into `destination` (emptied first) while it
// downloads, without keeping the archive on disk, and gives its first top-level
// folder. More than `limit` bytes, downloaded or unpacked, is a failure rather than a
// cut: a stream cut at an entry's end would leave a source that silently lacks files. "The source archive is larger than {size}.", "The
// source archive contains a path outside its folder.", "Could not unpack the source:
// {error}", "Source interrupted: {error}", "The source archive is empty.".
Result<std::filesystem::path> unpack_source_archive(releases::CodeHost const& host, std::string const& url,
                                                    std::filesystem::path const& destination, std::uint64_t limit,
                                                    StopCheck const& stop);

// native/source/{commit}, fetched when it isn't complete.
Result<std::filesystem::path> fetch_game_source(GameSourcePlace const& place, std::string_view commit,
                                                StopCheck const& stop);

}  // namespace varneth::native_projects
