// Version tags of Varneth and of the launcher, as the code host and the versions folder
// name them: parsing them, ordering them, telling their channels apart and picking the
// version to play when the user named none.
//
// A tag parses as one of three kinds, ordered from least to greatest: a loose list of
// numbers (whatever else a name holds), a release ("v1.2.3", "v1.2.3-rc.1",
// "launcher@1.2.3") with semantic-version precedence, and a Nightly
// ("nightly-2026-03-01...") ordered by its date. Every Nightly is above every release.
//
// Thread rule: pure functions, except that the sort of installed versions reads the
// process-wide release cache (release_cache.hpp) under its lock.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varneth::versions {

// Numbers without trailing zeros, so "1.2" and "1.2.0" are equal.
struct LooseTag {
    std::vector<std::uint64_t> numbers;
};

struct ReleaseTag {
    using Identifier = std::variant<std::uint64_t, std::string>;

    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // True when the tag has no prerelease part.
    bool stable = true;
    std::vector<Identifier> prerelease;
};

// The build date, "YYYY-MM-DD".
struct NightlyTag {
    std::string date;
};

using ParsedTag = std::variant<LooseTag, ReleaseTag, NightlyTag>;

// The date of a Nightly tag: the ten characters after "nightly-" when they read as
// four digits, "-", two digits, "-", two digits; anything may follow. None otherwise.
std::optional<std::string> nightly_date(std::string_view tag);

ParsedTag parse_version_tag(std::string_view tag);

std::strong_ordering compare_version_tags(std::string_view left, std::string_view right);

// "v" followed by a digit.
bool is_release_tag(std::string_view tag);

// The version of a launcher release tag ("launcher@1.2", "launcher-v1.2": "1.2"), which
// must start with a digit; none for any other tag.
std::optional<std::string> launcher_tag_version(std::string_view tag);
bool is_launcher_tag(std::string_view tag);

// A full commit identifier (exactly 40 hexadecimal digits, either case) shortened to its
// first 9 characters and "…"; any other text unchanged.
std::string short_commit_label(std::string_view text);

// Among the tags that start with "v" and a digit, hold no "-" and order after
// "v0.2.97", the greatest; the first of equal ones.
std::optional<std::string> newest_stable_tag(std::span<std::string const> tags);

// The tag a version choice falls back to: the newest stable tag; else the preferred tag
// unless it is an old stable one (not after "v0.2.97"), whether installed or not; else
// the newest Nightly, or none.
std::optional<std::string> fallback_version_tag(std::span<std::string const> tags,
                                                std::optional<std::string_view> preferred);

// Whether `name` is a build identifier (a release start, "v" and a digit; a Nightly with
// its date; a "developer-" build) that `names` holds exactly. Anything else, an
// imported build among them, is never known, whatever the list holds.
bool is_known_build_id(std::span<std::string const> names, std::string_view name);

enum class FollowNightlies { No, Yes };

// The tag to play when the user named none. Following Nightlies: the newest Nightly,
// else the selected tag when it is in the list, else the first tag. Not following: the
// newest stable tag, else the newest Nightly, else the first tag. None for no tags.
std::optional<std::string> default_version_tag(FollowNightlies follow,
                                               std::span<std::string const> tags,
                                               std::optional<std::string_view> selected);

enum class ReleaseKind { Stable, Nightly, Snapshot };

// Nightly for "nightly" and "nightly-..."; Snapshot for "snapshot" and "snapshot-...";
// Stable for everything else.
ReleaseKind release_channel_of_tag(std::string_view tag);

// Sorts version names newest first: by `compare_version_tags` from greatest to least;
// equal ones by their publication stamp in the release cache (later first, a name with
// a stamp before one without), then by the whole name in reverse byte order. False when
// two Nightlies of one day met and at least one of them has no stamp: their order is
// then a guess by name.
bool sort_version_tags(std::vector<std::string>& names);

// Exactly "YYYY-MM-DD" in shape: ASCII digits, "-" at positions 4 and 7.
bool is_date_shape(std::string_view text);

// 7 to 40 lower-case hexadecimal digits.
bool is_commit_text(std::string_view text);

// "nightly" or "nightly-...".
bool is_nightly_tag(std::string_view tag);

// "nightly-" or "snapshot-" (after the kind), a YYYY-MM-DD date, "-", and 7 to 40
// lower-case hexadecimal digits.
bool is_dated_build_tag(ReleaseKind kind, std::string_view tag);

}  // namespace varneth::versions
