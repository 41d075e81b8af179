// Which revision of the mixins tool a native build names: the one every mod pins, or,
// when the mods pin different ones, the newest of those and the launcher's own by
// their commit dates on the code host. The dates are kept in native/commit-dates.json,
// so a revision is asked about once.
// Thread rule: the build's worker thread; the dates file is written whole.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "game/releases/code_host.hpp"

namespace varneth::native_projects {

// The mixins-tool revision the launcher names when no mod names another.
inline constexpr std::string_view k_builtin_mixins_revision = "e59da9094f0c2fdda6c627fe9eff22dec6a906f0";
inline constexpr std::string_view k_mixins_repository = "varneth-labs/varneth-mixins";

// A revision's committer date as the code host writes it, or why it can't be had.
using CommitDateLookup = std::function<Result<std::string>(std::string const& revision)>;

// The committer date of `revision` of `repository`: from native/commit-dates.json, else
// asked of the code host and kept there.
Result<std::string> commit_date(releases::CodeHost const& host, std::string_view repository,
                                       std::string const& revision);

// Seconds since the epoch of "YYYY-MM-DDTHH:MM:SS" with "Z" or "±HH:MM" (fractions of
// a second dropped); nothing for any other text.
std::optional<long long> commit_date_seconds(std::string_view date);

// The newest pair by date (as an instant when both dates read as one, else as text),
// then by revision text; of two equal pairs the later one.
std::pair<std::string, std::string> newest_dated_revision(std::vector<std::pair<std::string, std::string>> const& dated);

// The mods' `mixins` values in build order. One shared value (or none, the built-in
// revision) must be a full commit id; different values are each checked, and the
// newest of them and the built-in one wins: "Can't tell which of the mods'
// varneth-mixins revisions is newest: {why}" when a date can't be had.
Result<std::string> mixins_tool_revision(std::vector<std::string> const& values, CommitDateLookup const& date_of);

}  // namespace varneth::native_projects
