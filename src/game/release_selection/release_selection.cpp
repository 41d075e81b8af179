/*
 * Turns the code host's release JSON into sorted `ReleaseRecord` values and finds the archive that
 * fits a system. A release list is fetched, parsed by `parse_releases`, then relabelled and sorted
 * again by `game_releases`; a snapshot takes its own path through a single-release request.
 * Lenient readers at the bottom turn odd JSON into empty values, while fetch failures travel up as
 * results. Dates of relabelled Nightlies are passed on to the versions code, either after a fetch
 * or through a source function it can call.
 */
#include "game/release_selection/release_selection.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "game/releases/code_host.hpp"
#include "game/versions/release_cache.hpp"
#include "game/code_host_cache/github_cache.hpp"

namespace varneth::release_selection {

using versions::is_commit_text;
using versions::is_date_shape;
using versions::is_dated_build_tag;
using versions::is_nightly_tag;

namespace {

using Json = nlohmann::ordered_json;

// A middle dot between two spaces, four bytes in UTF-8; code that skips it uses the constant's
// size, not a count of visible characters.
constexpr std::string_view k_title_separator = " \xC2\xB7 ";
constexpr std::string_view k_linux_game_archive = "varneth-linux-x86_64.tar.gz";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_any_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// UTF-8 continuation bytes have the form 10xxxxxx, so any other byte starts a character. The end
// of the text counts as a boundary too.
bool is_char_boundary(std::string_view text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The first `count` characters (not bytes) of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    std::size_t seen = 0;
    while (at < text.size()) {
        // The stop comes at the start of the character after the last wanted one, so the
        // continuation bytes of the last one are still included. Text shorter than `count` comes
        // back whole.
        if (is_char_boundary(text, at)) {
            if (seen == count) {
                break;
            }
            ++seen;
        }
        ++at;
    }
    return std::string(text.substr(0, at));
}

std::string text_of(Json const& object, char const* key) {
    if (!object.is_object()) {
        return {};
    }
    auto found = object.find(key);
    // A missing key and a value of the wrong type both give empty text, so callers can't tell them
    // apart.
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool true_of(Json const& object, char const* key) {
    if (!object.is_object()) {
        return false;
    }
    auto found = object.find(key);
    // Only a JSON boolean counts: the text "true" reads as false.
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::string without_carriage_returns(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows directly. A lone CR stays, and CR CR LF becomes CR
        // LF.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// One entry of a release's `assets`: its address and size when its `name` is the wanted
// name byte for byte and its `size` a non-negative integer, else nothing.
std::optional<ReleaseAsset> release_asset_download(std::string_view name, std::string_view tag, Json const& asset,
                                                   releases::CodeHost const& host) {
    // An entry that is no object reads as an empty name and so drops out here, before its size is
    // looked up.
    if (text_of(asset, "name") != name) {
        return std::nullopt;
    }
    auto size = asset.find("size");
    if (size == asset.end()) {
        return std::nullopt;
    }
    // Unsigned is tried first because `is_number_integer` also holds for unsigned values, and one
    // above the signed 64-bit range must not be read as signed. Sizes such as -1 or 12.5 match
    // neither branch.
    if (size->is_number_unsigned()) {
        return ReleaseAsset{host.release_download_url(tag, name), size->get<std::uint64_t>()};
    }
    if (size->is_number_integer() && size->get<std::int64_t>() >= 0) {
        return ReleaseAsset{host.release_download_url(tag, name), static_cast<std::uint64_t>(size->get<std::int64_t>())};
    }
    return std::nullopt;
}

// The first entry of the release's `assets` that `release_asset_download` takes; an entry
// of the right name without such a size is passed over.
std::optional<ReleaseAsset> pick_asset(Json const& release, std::string_view tag, std::string_view name,
                                       releases::CodeHost const& host) {
    auto assets = release.find("assets");
    if (assets == release.end() || !assets->is_array()) {
        return std::nullopt;
    }
    for (Json const& asset : *assets) {
        if (auto picked = release_asset_download(name, tag, asset, host)) {
            return picked;
        }
    }
    return std::nullopt;
}

void sort_newest_first(std::vector<ReleaseRecord>& records) {
    // The comparison must be strict for the sort to be valid; equal tags then keep their input
    // order.
    std::stable_sort(records.begin(), records.end(), [](ReleaseRecord const& a, ReleaseRecord const& b) {
        return versions::compare_version_tags(a.tag, b.tag) == std::strong_ordering::greater;
    });
}

// Every kind but Nightly reads as "snapshot", so a caller has to rule out Stable first, as
// `dated_tag_from_title` does.
std::string_view kind_word(versions::ReleaseKind kind) {
    return kind == versions::ReleaseKind::Nightly ? "nightly" : "snapshot";
}

}  // namespace

std::vector<ReleaseRecord> parse_releases(Json const& value, std::optional<std::string_view> asset_name,
                                          TagFilter const& filter, releases::CodeHost const& host) {
    std::vector<ReleaseRecord> records;
    if (!value.is_array()) {
        return records;
    }
    for (Json const& release : value) {
        std::string tag = text_of(release, "tag_name");
        // An entry without a text tag reaches the filter as empty text, so the filter decides
        // about it. A "draft" of "yes" is no boolean and doesn't drop the release.
        if (true_of(release, "draft") || !filter(tag)) {
            continue;
        }
        ReleaseRecord record;
        // A release without a matching archive is still listed, with `asset` left empty; leaving
        // it out is up to the reader of the list.
        if (asset_name && release.is_object()) {
            record.asset = pick_asset(release, tag, *asset_name, host);
        }
        record.title = text_of(release, "name");
        record.notes = without_carriage_returns(text_of(release, "body"));
        std::string published = text_of(release, "published_at");
        record.date = first_characters(published, 10);
        // "2026-10-12T08:30:00Z" gives "08:30" from bytes 11 to 15. The length check leaves the
        // time empty for a bare date, and the boundary checks keep the cut from splitting a
        // character in odd text.
        if (published.size() >= 16 && is_char_boundary(published, 11) && is_char_boundary(published, 16)) {
            record.time = published.substr(11, 5);
        }
        record.prerelease = true_of(release, "prerelease");
        // The tag is moved only now because the filter and `pick_asset` read it above.
        record.tag = std::move(tag);
        records.push_back(std::move(record));
    }
    sort_newest_first(records);
    return records;
}

std::vector<ReleaseRecord> game_releases(Json const& value, releases::CodeHost const& host) {
    auto names = release_assets_for("linux", "x86_64");
    std::string archive = names ? names->game : std::string(k_linux_game_archive);
    std::vector<ReleaseRecord> records = parse_releases(value, archive, is_listed_game_tag, host);
    for (ReleaseRecord& record : records) {
        if (!is_nightly_tag(record.tag)) {
            continue;
        }
        // The next three assignments depend on their order: the code host's tag is saved and
        // compared with "nightly" before the label replaces it. The prerelease flag from the JSON
        // is overwritten, so only the plain "nightly" tag counts as no prerelease.
        record.source_tag = record.tag;
        record.prerelease = record.tag != "nightly";
        record.tag = nightly_label(record);
    }
    // The new labels make the order from `parse_releases` stale. "nightly" and
    // "nightly-2026-10-12" can both become "nightly-2026-10-12-1a2b3c4"; the former then comes
    // first, because it is the one that is no prerelease.
    std::stable_sort(records.begin(), records.end(), [](ReleaseRecord const& a, ReleaseRecord const& b) {
        auto order = versions::compare_version_tags(a.tag, b.tag);
        if (order != std::strong_ordering::equal) {
            return order == std::strong_ordering::greater;
        }
        return !a.prerelease && b.prerelease;
    });
    return records;
}

Result<std::vector<ReleaseRecord>> snapshot_release(code_host_cache::GithubCache const& cache, std::string_view tag,
                                                    std::uint8_t game_architecture) {
    if (versions::release_channel_of_tag(tag) != versions::ReleaseKind::Snapshot) {
        return std::vector<ReleaseRecord>{};
    }
    // A tag such as "snapshot-x" is of the snapshot kind yet has no date and commit. It ends here,
    // so only a dated tag becomes part of the request address.
    if (!is_dated_build_tag(versions::ReleaseKind::Snapshot, tag)) {
        return fail("{} is not a snapshot's snapshot-<date>-<commit>.", tag);
    }
    code_host_cache::CacheFetch fetched =
        code_host_cache::fetch_github_cached(cache, cache.host.product_api_url(fmt::format("releases/tags/{}", tag)));
    if (auto* failed = std::get_if<code_host_cache::CacheFailed>(&fetched)) {
        return fail(releases::code_host_failure_text(failed->failure));
    }
    if (std::holds_alternative<code_host_cache::CacheNotFound>(fetched)) {
        return fail("No Varneth snapshot is tagged {}.", tag);
    }
    // This reference points into the document held by `fetched`, which therefore has to stay alive
    // until the release has been copied below.
    Json const& release = *std::get<code_host_cache::CacheFound>(fetched).body;

    // The system is fixed to Linux here, and `expected_asset_names` looks at `game_architecture`
    // only for Windows, so the argument doesn't change the archive chosen.
    auto expected = expected_asset_names("linux", "x86_64", std::nullopt, game_architecture);
    std::string preferred = expected ? expected->preferred : std::string(k_linux_game_archive);
    std::optional<std::string> fallback = expected ? expected->fallback : std::nullopt;
    auto only_snapshots = [](std::string_view t) { return versions::release_channel_of_tag(t) == versions::ReleaseKind::Snapshot; };
    // `parse_releases` takes nothing but an array, so the single release is wrapped in one.
    Json one = Json::array({release});
    std::vector<ReleaseRecord> candidates = parse_releases(one, preferred, only_snapshots, cache.host);
    std::vector<ReleaseRecord> second =
        parse_releases(one, fallback ? std::optional<std::string_view>(*fallback) : std::nullopt, only_snapshots,
                       cache.host);
    // Candidates for the preferred archive go in front, so the search below meets them first.
    // Without a fallback name the second parse gives the same release with no asset.
    candidates.insert(candidates.end(), second.begin(), second.end());

    // A release that comes back under another tag doesn't match, and the result is an empty list,
    // not a failure.
    auto first = std::find_if(candidates.begin(), candidates.end(), [&](ReleaseRecord const& r) { return r.tag == tag; });
    if (first == candidates.end()) {
        return std::vector<ReleaseRecord>{};
    }
    ReleaseRecord record = *first;
    if (!record.asset) {
        // Title, notes and dates stay those of the first match; the later candidates can only
        // supply the missing asset, and the first one that has it ends the loop.
        for (auto next = std::next(first); next != candidates.end() && !record.asset; ++next) {
            record.asset = tagged_release_asset(tag, *next);
        }
    }
    record.source_tag = record.tag;
    return std::vector<ReleaseRecord>{std::move(record)};
}

// The entry is taken by value so that its asset can be moved out while the caller's record stays
// as it was.
std::optional<ReleaseAsset> tagged_release_asset(std::string_view tag, ReleaseRecord entry) {
    if (entry.tag != tag) {
        return std::nullopt;
    }
    return std::move(entry.asset);
}

bool is_listed_game_tag(std::string_view tag) {
    // The length check has to come first, since it guards the read of the second character. "v1"
    // passes and "vx" doesn't.
    return (tag.size() >= 2 && tag[0] == 'v' && is_digit(tag[1])) || is_nightly_tag(tag);
}

std::optional<std::string> dated_tag_from_title(versions::ReleaseKind kind, std::string_view title) {
    if (kind == versions::ReleaseKind::Stable) {
        return std::nullopt;
    }
    // The trailing space belongs to the word, so what remains after it starts directly with the
    // date.
    std::string_view word = kind == versions::ReleaseKind::Nightly ? "Nightly " : "Snapshot ";
    if (!title.starts_with(word)) {
        return std::nullopt;
    }
    std::string_view rest = title.substr(word.size());
    auto separator = rest.find(k_title_separator);
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view date = rest.substr(0, separator);
    std::string_view commit = rest.substr(separator + k_title_separator.size());
    // Everything after the first separator is tested as the commit, so "1A2B3C4" in capitals is
    // refused here, although `nightly_label` would take it.
    if (!is_date_shape(date) || !is_commit_text(commit)) {
        return std::nullopt;
    }
    return fmt::format("{}-{}-{}", kind_word(kind), date, commit);
}

// Splits the title at the separators and checks each part by itself, so a bad commit doesn't cost
// the date. "Nightly 2026-10-12 · 1a2b3c4" gives "nightly-2026-10-12-1a2b3c4". It reads only the
// title and `date`, so `date` has to be filled in beforehand.
std::string nightly_label(ReleaseRecord const& record) {
    std::string_view rest;
    if (std::string_view(record.title).starts_with("Nightly ")) {
        rest = std::string_view(record.title).substr(8);
    }
    std::string_view first = rest;
    std::optional<std::string_view> second;
    if (auto separator = rest.find(k_title_separator); separator != std::string_view::npos) {
        first = rest.substr(0, separator);
        std::string_view after = rest.substr(separator + k_title_separator.size());
        // Takes the text up to the next separator, or all of it when there is none, because
        // `substr` accepts `npos` as a length.
        second = after.substr(0, after.find(k_title_separator));
    }
    // "Nightly build" has no date in first place, so a release published on 2026-09-01 becomes
    // "nightly-2026-09-01".
    std::string date = is_date_shape(first) ? std::string(first) : record.date;
    // The check for emptiness is needed because `all_of` is true for an empty range, which would
    // leave a label ending in a dash.
    if (second && !second->empty() && std::all_of(second->begin(), second->end(), is_any_hex)) {
        return fmt::format("nightly-{}-{}", date, *second);
    }
    return fmt::format("nightly-{}", date);
}

std::optional<ArchiveNames> release_assets_for(std::string_view system, std::string_view processor) {
    struct Row {
        std::string_view system, processor, game, launcher;
    };
    // The lookup is exact and uses "aarch64" as the processor, while the archive names say
    // "arm64". A pair without a row, such as Linux on aarch64, gives none.
    static constexpr Row k_rows[] = {
        {"linux", "x86_64", "varneth-linux-x86_64.tar.gz", "varneth-launcher-linux-x86_64.tar.gz"},
        {"macos", "aarch64", "varneth-macos-arm64.zip", "varneth-launcher-macos-arm64.zip"},
        {"macos", "x86_64", "varneth-macos-x64.zip", "varneth-launcher-macos-x64.zip"},
        {"windows", "x86_64", "varneth-windows-x64.zip", "varneth-launcher-windows-x64.zip"},
        {"windows", "aarch64", "varneth-windows-arm64.zip", "varneth-launcher-windows-arm64.zip"},
    };
    for (Row const& row : k_rows) {
        if (row.system == system && row.processor == processor) {
            return ArchiveNames{std::string(row.game), std::string(row.launcher)};
        }
    }
    return std::nullopt;
}

std::optional<ExpectedAssets> expected_asset_names(std::string_view system, std::string_view processor,
                                                   std::optional<std::string_view> machine_processor,
                                                   std::uint8_t game_architecture) {
    std::string_view chosen = processor;
    // An unset `machine_processor` compares unequal, so the override needs a machine known to be
    // aarch64. Any setting other than 1 or 2 keeps the processor passed in.
    if (system == "windows" && machine_processor == "aarch64") {
        if (game_architecture == 2) {
            chosen = "aarch64";
        } else if (game_architecture == 1) {
            chosen = "x86_64";
        }
    }
    auto names = release_assets_for(system, chosen);
    if (!names) {
        return std::nullopt;
    }
    ExpectedAssets expected{names->game, std::nullopt};
    if (system == "windows" && chosen == "aarch64") {
        // The result is dereferenced without a check, so the table must keep its row for Windows
        // on x86_64.
        expected.fallback = release_assets_for("windows", "x86_64")->game;
    }
    return expected;
}

// Both names of a record are tried before the next record, so an earlier `source_tag` match beats
// a later `tag` match. The pointer leads into the caller's records and is valid only as long as
// they are neither moved nor destroyed.
ReleaseRecord const* find_release_by_name(std::span<ReleaseRecord const> records, std::string_view tag) {
    for (ReleaseRecord const& record : records) {
        if (record.tag == tag || (record.source_tag && *record.source_tag == tag)) {
            return &record;
        }
    }
    return nullptr;
}

namespace {

// The release list's body from a cached or fresh fetch; a list the code host answered
// without a body reads as empty.
template <class Fetched>
Result<std::shared_ptr<Json const>, releases::CodeHostFailure> release_list_body(Fetched const& fetched) {
    // Whatever is neither a failure nor a document with a body falls through to the empty array,
    // so a successful result can be dereferenced.
    if (auto const* failed = std::get_if<code_host_cache::CacheFailed>(&fetched)) {
        return tl::unexpected(failed->failure);
    }
    if (auto const* found = std::get_if<code_host_cache::CacheFound>(&fetched); found && found->body) {
        return found->body;
    }
    return std::make_shared<Json const>(Json::array());
}

}  // namespace

Result<std::shared_ptr<Json const>, releases::CodeHostFailure> fetch_release_list(
    code_host_cache::GithubCache const& cache, MissingList missing) {
    auto url = cache.host.product_api_url(k_release_list_rest);
    auto fetched = code_host_cache::fetch_github_cached(cache, url);
    // This has to be asked before `release_list_body`, which would turn the missing list into an
    // empty one and lose the difference.
    if (missing == MissingList::Fails && std::holds_alternative<code_host_cache::CacheNotFound>(fetched)) {
        return tl::unexpected(releases::CodeHostFailure{
            {.kind = releases::HostFailure::Kind::Status, .url = std::move(url), .status = 404}, std::nullopt});
    }
    return release_list_body(fetched);
}

Result<std::vector<ReleaseRecord>, releases::CodeHostFailure> refresh_game_releases(
    code_host_cache::GithubCache const& cache) {
    // `TRY` hands a failure straight to the caller. Unlike `fetch_game_releases`, this path
    // doesn't pass the Nightlies' dates on to the release cache.
    auto list =
        TRY(release_list_body(code_host_cache::fetch_github_fresh(cache, cache.host.product_api_url(k_release_list_rest))));
    return release_selection::game_releases(*list, cache.host);
}

Result<std::vector<ReleaseRecord>> fetch_game_releases(code_host_cache::GithubCache const& cache) {
    // The default for a missing list applies, so a 404 ends as no releases and not as an error.
    auto list = fetch_release_list(cache);
    if (!list) {
        return fail(releases::code_host_failure_text(list.error()));
    }
    auto records = release_selection::game_releases(**list, cache.host);
    merge_release_cache(records);
    return records;
}

namespace {

std::vector<versions::ReleaseDate> release_dates_of(std::span<ReleaseRecord const> records) {
    std::vector<versions::ReleaseDate> dates;
    for (auto const& record : records) {
        // After `game_releases` only relabelled Nightlies carry a `source_tag`, so plain releases
        // are left out. The tag passed on is the local label.
        if (record.source_tag) {
            dates.push_back({record.tag, record.date, record.time});
        }
    }
    return dates;
}

}  // namespace

void merge_release_cache(std::span<ReleaseRecord const> records) {
    versions::remember_nightlies(release_dates_of(records));
}

void read_release_dates_through(code_host_cache::GithubCache cache) {
    // The function owns its copy of `cache`, since it is called after this one has returned. By
    // the time it gives back the dates, `fetch_game_releases` has already handed the same ones to
    // `remember_nightlies`.
    versions::set_release_dates_source([cache = std::move(cache)]() -> std::optional<std::vector<versions::ReleaseDate>> {
        // Failures are silent: the installed list keeps its order by name.
        auto records = fetch_game_releases(cache);
        if (!records) {
            return std::nullopt;
        }
        return release_dates_of(*records);
    });
}

}  // namespace varneth::release_selection
