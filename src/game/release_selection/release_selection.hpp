// Release records of Varneth's repository on the code host: the code host's release
// objects turned into `ReleaseRecord` values for this computer's archive, sorted
// newest first, with Nightlies relabelled by their dated local tags; the kinds of
// release tags and dated build tags; the table of archive names per system and
// processor; and the record of one snapshot.
// Guarantees: the readers never fail on odd JSON: a value of the wrong type reads as
// empty, false or an empty list, and a non-array list reads as no releases.
// Thread rule: pure functions, except `snapshot_release`, which blocks for its fetch.
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/releases/code_host.hpp"
#include "game/versions/version_tags.hpp"
#include "base/result.hpp"

namespace varneth::code_host_cache {
struct GithubCache;
}

namespace varneth::release_selection {

struct ReleaseAsset {
    std::string url;
    std::uint64_t size = 0;

    bool operator==(ReleaseAsset const&) const = default;
};

struct ReleaseRecord {
    // The release's tag; a Nightly of `game_releases` carries its local dated label.
    std::string tag;
    std::string title{};
    // The body with CR LF turned into LF.
    std::string notes{};
    // "YYYY-MM-DD", or empty without a publication time.
    std::string date{};
    // "HH:MM", or empty.
    std::string time{};
    std::optional<ReleaseAsset> asset{};
    // The code host's own tag when `tag` is a local label, and a snapshot's tag.
    std::optional<std::string> source_tag{};
    bool prerelease = false;

    bool operator==(ReleaseRecord const&) const = default;
};

using TagFilter = std::function<bool(std::string_view tag)>;

// The release list of a code-host answer: drafts and refused tags left out, the named
// asset picked (its address under the code host's web address), newest first by
// `compare_version_tags`, equal tags in the order given.
std::vector<ReleaseRecord> parse_releases(nlohmann::ordered_json const& value,
                                          std::optional<std::string_view> asset_name, TagFilter const& filter,
                                          releases::CodeHost const& host);

// The game's releases for Linux x86_64: plain releases and Nightlies, Nightlies under
// their local labels (`source_tag` keeps the code host's tag), newest first; among
// equal tags the one that is no prerelease comes first.
std::vector<ReleaseRecord> game_releases(nlohmann::ordered_json const& value, releases::CodeHost const& host);

// The record of one snapshot: empty for a tag of another kind (nothing is fetched);
// "{tag} is not a snapshot's snapshot-<date>-<commit>." for a malformed one; "No
// Varneth snapshot is tagged {tag}." when the code host has no such release.
Result<std::vector<ReleaseRecord>> snapshot_release(code_host_cache::GithubCache const& cache, std::string_view tag,
                                                    std::uint8_t game_architecture);

// The entry's platform asset when its tag is `tag` exactly (letter case counts); the
// rest of the entry is dropped.
std::optional<ReleaseAsset> tagged_release_asset(std::string_view tag, ReleaseRecord entry);

// "v" and a digit, or a Nightly tag.
bool is_listed_game_tag(std::string_view tag);

// The dated build tag a title such as "Nightly 2026-10-12 · 1a2b3c4" names, or none.
std::optional<std::string> dated_tag_from_title(versions::ReleaseKind kind, std::string_view title);

// The local tag of a Nightly: "nightly-{date}-{commit}" from its title, else
// "nightly-{date}" with the title's date or the publication date.
std::string nightly_label(ReleaseRecord const& record);

struct ArchiveNames {
    std::string game;
    std::string launcher;
};

// The archives of a system and processor ("linux", "x86_64"), or none.
std::optional<ArchiveNames> release_assets_for(std::string_view system, std::string_view processor);

struct ExpectedAssets {
    std::string preferred;
    std::optional<std::string> fallback;
};

// The game archive to take, and the one to fall back to (Windows on arm64 only).
// `game_architecture`: 0 automatic, 1 x64, 2 arm64.
std::optional<ExpectedAssets> expected_asset_names(std::string_view system, std::string_view processor,
                                                   std::optional<std::string_view> machine_processor,
                                                   std::uint8_t game_architecture);

// The first record whose tag, or whose `source_tag`, is the given tag.
ReleaseRecord const* find_release_by_name(std::span<ReleaseRecord const> records, std::string_view tag);

// The request of the release list under the product repository's API address.
inline constexpr char const* k_release_list_rest = "releases?per_page=100";

// What a release list the code host does not have (it answered 404) means: a
// repository without releases answers an empty list, so for the update check a
// missing one is a failed check ("{url} answered 404"), never "up to date".
enum class MissingList { Empty, Fails };

// The release list of Varneth's repository (one page of at most 100) through the
// cached fetch; an empty array when the fetch finds no document and `missing` allows
// it. Never null. A failure is what the code host did, for the caller to word.
Result<std::shared_ptr<nlohmann::ordered_json const>, releases::CodeHostFailure> fetch_release_list(
    code_host_cache::GithubCache const& cache, MissingList missing = MissingList::Empty);

// The game's releases, always asked of the code host: a failure is reported, never an
// older saved copy.
Result<std::vector<ReleaseRecord>, releases::CodeHostFailure> refresh_game_releases(
    code_host_cache::GithubCache const& cache);

// The game's releases from the release list of Varneth's repository (one page of at
// most 100), read through the cached fetch; newest first; a failure worded by
// `code_host_failure_text`. The publication times of its
// Nightlies go to the release cache (release_cache.hpp).
Result<std::vector<ReleaseRecord>> fetch_game_releases(code_host_cache::GithubCache const& cache);

// Hands the relabelled Nightlies' (tag, date, time) to the release cache.
void merge_release_cache(std::span<ReleaseRecord const> records);

// Lets the installed list read the release list through `cache` when it meets two
// Nightlies of one day it can't tell apart (once per process). Called once at start.
void read_release_dates_through(code_host_cache::GithubCache cache);

}  // namespace varneth::release_selection
