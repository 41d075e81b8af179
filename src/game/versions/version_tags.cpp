/*
 * Turns tag texts into comparable values and builds the version choices and the sort on that one
 * ordering. A comparison parses both texts afresh through parse_version_tag, which tries a Nightly
 * date, then a strict release, and last a loose number list that accepts any text, so every pair
 * of texts has an order. The choosers filter the caller's list with a predicate, keep the greatest
 * tag that passes, and move on to their next rule when none does. A change to parsing therefore
 * also moves which version gets picked.
 */
#include "game/versions/version_tags.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "game/versions/release_cache.hpp"

namespace varneth::versions {

namespace {

// A plain byte comparison doesn't depend on the locale, and bytes outside ASCII simply fail it.
bool is_digit(char byte) {
    return byte >= '0' && byte <= '9';
}

// An unsigned 64-bit decimal number: an optional "+", then digits only, no overflow.
std::optional<std::uint64_t> read_number(std::string_view text) {
    // std::from_chars takes no leading "+", so one is dropped here; a second one fails the digit
    // check below.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // The empty check is needed because all_of is true for an empty range, which is what a lone
    // "+" leaves.
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With only digits left, overflow is what can still fail: 18446744073709551616 is one past the
    // largest value.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Gives at least one piece: an empty text yields one empty piece, and "a..b" yields "a", "" and
// "b". The pieces are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(at + 1);
    }
}

// The parts of a version text for comparison, split at the separator: a number where
// read_number reads one (too large a number stays text), else the text. An empty part
// makes the whole text no valid version.
std::optional<std::vector<ReleaseTag::Identifier>> split_version_text(std::string_view text, char separator) {
    std::vector<ReleaseTag::Identifier> parts;
    for (auto part : split(text, separator)) {
        if (part.empty()) {
            return std::nullopt;
        }
        if (auto number = read_number(part)) {
            parts.emplace_back(*number);
        } else {
            parts.emplace_back(std::string(part));
        }
    }
    return parts;
}

// Accepts exactly three numbers after "v" or "launcher@". Whatever it refuses, such as "v0.3" or a
// "launcher-v" tag, is left to parse_loose and so orders below every release.
std::optional<ReleaseTag> parse_release(std::string_view tag) {
    std::string_view rest;
    if (tag.size() >= 9 && tag.starts_with("launcher@")) {
        rest = tag.substr(9);
    } else if (tag.starts_with('v')) {
        rest = tag.substr(1);
    } else {
        return std::nullopt;
    }
    // Only the first dash divides the tag, so "v1.2.3-rc-1" has the core "1.2.3" and the single
    // prerelease part "rc-1". Without a dash, substr takes the whole rest.
    auto dash = rest.find('-');
    auto core = split(rest.substr(0, dash), '.');
    if (core.size() != 3) {
        return std::nullopt;
    }
    std::uint64_t numbers[3];
    for (std::size_t index = 0; index < 3; ++index) {
        auto number = read_number(core[index]);
        if (!number) {
            return std::nullopt;
        }
        numbers[index] = *number;
    }
    // A major above 999 makes the tag loose, which puts "v1000.0.0" below "v0.0.1".
    if (numbers[0] > 999) {
        return std::nullopt;
    }
    ReleaseTag release{numbers[0], numbers[1], numbers[2], dash == std::string_view::npos, {}};
    if (dash != std::string_view::npos) {
        // For "v1.2.3-" nothing follows the dash, split gives one empty piece, and the tag is
        // refused as a release.
        auto identifiers = split_version_text(rest.substr(dash + 1), '.');
        if (!identifiers) {
            return std::nullopt;
        }
        release.prerelease = std::move(*identifiers);
    }
    return release;
}

// Never fails: a text without any readable number, such as "foo", ends as an empty list, the least
// value of all.
LooseTag parse_loose(std::string_view tag) {
    if (tag.size() >= 10 && tag.starts_with("launcher-v")) {
        tag.remove_prefix(10);
    } else if (tag.starts_with("launcher@")) {
        tag.remove_prefix(9);
    }
    if (tag.starts_with('v')) {
        tag.remove_prefix(1);
    }
    // The launcher prefix has to be gone before this cut, or "launcher-v1.2" would shrink to
    // "launcher".
    tag = tag.substr(0, tag.find('-'));
    LooseTag loose;
    for (auto piece : split(tag, '.')) {
        // An unreadable piece counts as 0 instead of being skipped, so the pieces after it keep
        // their places.
        loose.numbers.push_back(read_number(piece).value_or(0));
    }
    while (!loose.numbers.empty() && loose.numbers.back() == 0) {
        loose.numbers.pop_back();
    }
    return loose;
}

std::strong_ordering compare_identifiers(ReleaseTag::Identifier const& left,
                                         ReleaseTag::Identifier const& right) {
    // A number is below a text; numbers by value, texts bytewise.
    if (left.index() != right.index()) {
        // Relies on the number being the first alternative of Identifier.
        return left.index() <=> right.index();
    }
    if (left.index() == 0) {
        return std::get<0>(left) <=> std::get<0>(right);
    }
    return std::get<1>(left).compare(std::get<1>(right)) <=> 0;
}

std::strong_ordering compare_parsed(ParsedTag const& left, ParsedTag const& right) {
    if (left.index() != right.index()) {
        // Different kinds order by their place in ParsedTag, so reordering that variant's
        // alternatives would change every mixed comparison.
        return left.index() <=> right.index();
    }
    if (auto const* loose = std::get_if<LooseTag>(&left)) {
        // Vectors compare element by element, and a list that is a prefix of another is less: {1,
        // 2} is below {1, 2, 1}.
        return loose->numbers <=> std::get<LooseTag>(right).numbers;
    }
    if (auto const* nightly = std::get_if<NightlyTag>(&left)) {
        // The dates have a fixed width with leading zeros, so byte order is also date order.
        return nightly->date.compare(std::get<NightlyTag>(right).date) <=> 0;
    }
    auto const& a = std::get<ReleaseTag>(left);
    auto const& b = std::get<ReleaseTag>(right);
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        order != 0) {
        return order;
    }
    if (a.stable || b.stable) {
        // False orders below true, so "v1.2.3-rc.1" is below "v1.2.3"; two stable tags come out
        // equal.
        return a.stable <=> b.stable;
    }
    auto shared = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t index = 0; index < shared; ++index) {
        if (auto order = compare_identifiers(a.prerelease[index], b.prerelease[index]);
            order != 0) {
            return order;
        }
    }
    // With all shared parts equal, the longer list is greater: "alpha" is below "alpha.1".
    return a.prerelease.size() <=> b.prerelease.size();
}

// The comparison also drops tags that start like a release but parse as loose: "v0.3" is below
// "v0.2.97" and never chosen.
bool is_stable_choice(std::string const& tag) {
    return is_release_tag(tag) && tag.find('-') == std::string::npos &&
           compare_version_tags(tag, "v0.2.97") == std::strong_ordering::greater;
}

// The greatest of the tags that pass, the first of equal ones.
template <class Predicate>
std::optional<std::string> greatest_where(std::span<std::string const> tags, Predicate passes) {
    std::string const* best = nullptr;
    for (auto const& tag : tags) {
        // Only strictly greater replaces the best so far, which is what keeps the first of equal
        // tags.
        if (passes(tag) &&
            (!best || compare_version_tags(tag, *best) == std::strong_ordering::greater)) {
            best = &tag;
        }
    }
    return best ? std::optional<std::string>(*best) : std::nullopt;
}

std::optional<std::string> newest_nightly(std::span<std::string const> tags) {
    return greatest_where(tags,
                          [](std::string const& tag) { return nightly_date(tag).has_value(); });
}

}  // namespace

std::optional<std::string> nightly_date(std::string_view tag) {
    // 18 is the 8 characters of "nightly-" plus the 10 of the date. Only the shape is checked
    // below, so "2026-99-99" passes too.
    if (!tag.starts_with("nightly-") || tag.size() < 18) {
        return std::nullopt;
    }
    auto date = tag.substr(8, 10);
    for (std::size_t at = 0; at < date.size(); ++at) {
        bool dash_place = at == 4 || at == 7;
        if (dash_place ? date[at] != '-' : !is_digit(date[at])) {
            return std::nullopt;
        }
    }
    return std::string(date);
}

ParsedTag parse_version_tag(std::string_view tag) {
    if (auto date = nightly_date(tag)) {
        return NightlyTag{std::move(*date)};
    }
    if (auto release = parse_release(tag)) {
        return std::move(*release);
    }
    // Has to stay last, since it accepts every text.
    return parse_loose(tag);
}

std::strong_ordering compare_version_tags(std::string_view left, std::string_view right) {
    return compare_parsed(parse_version_tag(left), parse_version_tag(right));
}

bool is_release_tag(std::string_view tag) {
    return tag.size() >= 2 && tag[0] == 'v' && is_digit(tag[1]);
}

std::optional<std::string> launcher_tag_version(std::string_view tag) {
    std::string_view rest;
    if (tag.starts_with("launcher@")) {
        rest = tag.substr(9);
    } else if (tag.size() > 9 && tag.starts_with("launcher-v")) {
        rest = tag.substr(10);
    } else {
        return std::nullopt;
    }
    if (rest.empty() || !is_digit(rest[0])) return std::nullopt;
    return std::string(rest);
}

bool is_launcher_tag(std::string_view tag) { return launcher_tag_version(tag).has_value(); }

std::string short_commit_label(std::string_view text) {
    if (text.size() == 40 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
        return std::string(text.substr(0, 9)) + "…";
    }
    return std::string(text);
}

std::optional<std::string> newest_stable_tag(std::span<std::string const> tags) {
    return greatest_where(tags, is_stable_choice);
}

std::optional<std::string> fallback_version_tag(std::span<std::string const> tags,
                                                std::optional<std::string_view> preferred) {
    if (auto stable = newest_stable_tag(tags)) {
        return stable;
    }
    // "v0.2.90" counts as old and gives way to a Nightly, while "v0.2.99-rc1" orders after the
    // cut-off and is kept.
    bool old_stable = preferred && is_release_tag(*preferred) &&
                      compare_version_tags(*preferred, "v0.2.97") != std::strong_ordering::greater;
    if (preferred && !old_stable) {
        return std::string(*preferred);
    }
    return newest_nightly(tags);
}

bool is_known_build_id(std::span<std::string const> names, std::string_view name) {
    bool build = is_release_tag(name) || nightly_date(name).has_value() ||
                 (name.size() >= 10 && name.starts_with("developer-"));
    return build && std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<std::string> default_version_tag(FollowNightlies follow,
                                               std::span<std::string const> tags,
                                               std::optional<std::string_view> selected) {
    // The selected tag plays no part on this path; it is looked at only when following Nightlies.
    if (follow == FollowNightlies::No) {
        if (auto stable = newest_stable_tag(tags)) {
            return stable;
        }
    }
    if (auto nightly = newest_nightly(tags)) {
        return nightly;
    }
    if (follow == FollowNightlies::Yes && selected &&
        std::find(tags.begin(), tags.end(), *selected) != tags.end()) {
        return std::string(*selected);
    }
    // The last resort depends on the order in which the caller lists the tags.
    return tags.empty() ? std::nullopt : std::optional<std::string>(tags.front());
}

ReleaseKind release_channel_of_tag(std::string_view tag) {
    if (tag == "nightly" || tag.starts_with("nightly-")) {
        return ReleaseKind::Nightly;
    }
    if (tag == "snapshot" || tag.starts_with("snapshot-")) {
        return ReleaseKind::Snapshot;
    }
    return ReleaseKind::Stable;
}

bool sort_version_tags(std::vector<std::string>& names) {
    struct Keyed {
        std::string name;
        std::optional<std::string> stamp;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) {
        // The stamp is read before the name is moved away, and once per name, so the comparator
        // works on values that can't change during the sort.
        auto stamp = release_stamp(name);
        keyed.push_back({std::move(name), std::move(stamp)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](Keyed const& left, Keyed const& right) {
        auto order = compare_version_tags(left.name, right.name);
        if (order != 0) {
            return order == std::strong_ordering::greater;
        }
        if (left.stamp != right.stamp) {
            // A stamp orders above none; of two stamps the later text is the later time.
            return !right.stamp || (left.stamp && *left.stamp > *right.stamp);
        }
        return left.name > right.name;
    });
    bool told_apart = true;
    for (std::size_t i = 1; i < keyed.size(); ++i) {
        auto const& before = keyed[i - 1];
        auto const& after = keyed[i];
        auto date = nightly_date(after.name);
        // Checking neighbours is enough: Nightlies of one day stand together with the unstamped
        // ones last, so an unstamped one among several always has a neighbour of its day.
        if (date && nightly_date(before.name) == date && (!before.stamp || !after.stamp)) {
            told_apart = false;
        }
    }
    names.clear();
    for (auto& each : keyed) {
        names.push_back(std::move(each.name));
    }
    return told_apart;
}

// Exactly "YYYY-MM-DD" in shape: ASCII digits, "-" at positions 4 and 7.
bool is_date_shape(std::string_view text) {
    if (text.size() != 10) {
        return false;
    }
    for (std::size_t i = 0; i < 10; ++i) {
        // The conditional binds looser than "||", so both dash positions select the first check.
        if (i == 4 || i == 7 ? text[i] != '-' : !is_digit(text[i])) {
            return false;
        }
    }
    return true;
}

bool is_commit_text(std::string_view text) {
    // Upper-case digits are refused here, while short_commit_label takes either case.
    return text.size() >= 7 && text.size() <= 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return is_digit(c) || (c >= 'a' && c <= 'f');
           });
}

bool is_nightly_tag(std::string_view tag) {
    return tag == "nightly" || tag.starts_with("nightly-");
}

bool is_dated_build_tag(ReleaseKind kind, std::string_view tag) {
    if (kind == ReleaseKind::Stable) {
        return false;
    }
    std::string prefix = kind == ReleaseKind::Nightly ? "nightly-" : "snapshot-";
    if (!tag.starts_with(prefix)) {
        return false;
    }
    std::string_view rest = tag.substr(prefix.size());
    // The length test comes first because it guards rest[10] and substr(11). For
    // "nightly-2026-03-01-4fd2a9c" the rest has 18 characters: 10 of date, a dash and 7 digits.
    return rest.size() > 11 && is_date_shape(rest.substr(0, 10)) && rest[10] == '-' &&
           is_commit_text(rest.substr(11));
}

}  // namespace varneth::versions
