/*
 * Turns the loose text and choices of an instance dialog into exact values: loader codes into
 * names and kinds, typed memory and window sizes into checked numbers, tag lists into the versions
 * to offer, a wished name into a free one. The parsers share `trim` and `read_u32` and report bad
 * input through a kind in the result. For the Stable channel, `week_monday` takes a Nightly's date
 * through a day count and back to text, and that text is the key its week is grouped and sorted
 * by. Nothing is kept between calls beyond the constant loader tables.
 */
#include "window/instances/instance_form/instance_form.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdio>
#include <limits>

#include "base/text.hpp"
#include "game/instances/instance.hpp"
#include "game/versions/version_tags.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::instance_form {

namespace {

// The loader code is the index into these three tables, so a loader needs the same position in
// each.
constexpr std::array<std::string_view, k_loader_count> k_labels{"Fabric", "Quilt", "Forge", "NeoForge"};
constexpr std::array<std::string_view, k_loader_count> k_ids{"fabric", "quilt", "forge", "neoforge"};
constexpr std::array<instances::LoaderKind, k_loader_count> k_kinds{
    instances::LoaderKind::Fabric, instances::LoaderKind::Quilt, instances::LoaderKind::Forge,
    instances::LoaderKind::Neoforge};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, which has to outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// An optional "+" then digits only, within 32 bits; an empty text reads as 0 when
// `empty_is_zero`.
std::optional<std::uint32_t> read_u32(std::string_view text, bool empty_is_zero) {
    if (text.empty()) return empty_is_zero ? std::optional<std::uint32_t>(0) : std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    // A lone "+" is no number, even where an empty text counts as 0.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit: the value is at most 4294967295 before the next step, so
        // times ten plus nine stays within 64 bits however many digits are typed.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// A code past the table falls back to entry 0 instead of reading outside the array.
std::string_view loader_name(std::uint8_t loader) { return k_labels[loader < k_loader_count ? loader : 0]; }
std::string_view loader_id(std::uint8_t loader) { return k_ids[loader < k_loader_count ? loader : 0]; }
instances::LoaderKind loader_kind(std::uint8_t loader) { return k_kinds[loader < k_loader_count ? loader : 0]; }
std::uint8_t loader_code(instances::LoaderKind kind) {
    auto found = std::find(k_kinds.begin(), k_kinds.end(), kind);
    // A kind missing from the table gives the end index, 4, which the three lookups above turn
    // into entry 0.
    return static_cast<std::uint8_t>(found - k_kinds.begin());
}

std::optional<std::string> newest_release(MinecraftVersions const& versions) {
    auto const* loaded = std::get_if<minecraft_versions::Loaded>(&versions);
    if (!loaded || !loaded->manifest || loaded->manifest->latest_release.empty()) return std::nullopt;
    return loaded->manifest->latest_release;
}

std::optional<std::string> effective_minecraft(InstanceForm const& form, MinecraftVersions const& versions) {
    // A chosen version counts even before the list arrives; only the fallback depends on it, and
    // gives none until then.
    if (form.game.minecraft) return form.game.minecraft;
    return newest_release(versions);
}

Memory parse_memory(std::string_view text) {
    auto body = trim(text);
    if (body.empty()) return {};
    // A lower-case copy, so that suffixes match in either case; `rest` is a view into it.
    std::string lower(body);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "off") return {};
    std::uint64_t multiplier = 1;
    std::string_view rest = lower;
    auto ends = [&](std::string_view suffix) { return rest.size() >= suffix.size() && rest.ends_with(suffix); };
    if (ends("gb")) {
        multiplier = 1024;
        rest.remove_suffix(2);
    } else if (ends("g")) {
        multiplier = 1024;
        rest.remove_suffix(1);
    } else if (ends("mb")) {
        rest.remove_suffix(2);
    } else if (ends("m")) {
        rest.remove_suffix(1);
    }
    // The second trim drops a space before the suffix: "8 gb" leaves "8 ", then 8. An empty rest,
    // as from "g", is refused here and does not count as 0.
    auto number = read_u32(trim(rest), false);
    if (!number) return {Memory::Kind::Invalid, 0};
    // The multiplier is 64 bits wide, so the product is exact before the range check: "4194303g"
    // gives 4294966272 and fits, "4194304g" gives 4294967296 and is invalid.
    auto product = *number * multiplier;
    if (product > std::numeric_limits<std::uint32_t>::max()) return {Memory::Kind::Invalid, 0};
    return {Memory::Kind::Megabytes, static_cast<std::uint32_t>(product)};
}

WindowSize parse_window_size(std::string_view width, std::string_view height) {
    width = trim(width);
    height = trim(height);
    if (width.empty() && height.empty()) return {};
    auto w = read_u32(width, true);
    auto h = read_u32(height, true);
    // An empty field beside a filled one was read as 0, so the zero check refuses it along with a
    // typed 0.
    if (!w || !h || *w == 0 || *h == 0) return {WindowSize::Kind::Error, 0, 0};
    return {WindowSize::Kind::Size, *w, *h};
}

std::vector<std::string> choosable_version_tags(std::vector<release_selection::ReleaseRecord> const& releases,
                                                std::vector<std::string> const& installed) {
    std::vector<std::string> tags;
    auto add = [&](std::string const& tag) {
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    };
    for (auto const& release : releases) {
        // A release is offered when it has a download for this computer.
        if (release.asset && !release.asset->url.empty()) add(release.tag);
    }
    // An installed tag is offered even when its release has no download or is not listed.
    for (auto const& tag : installed) add(tag);
    return tags;
}

namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    y -= m <= 2;
    std::int64_t const era = (y >= 0 ? y : y - 399) / 400;
    auto const yoe = static_cast<unsigned>(y - era * 400);
    // The day within that March year. For m > 2 the -3 wraps as unsigned and the sum still comes
    // out right; 2026-01-15 gives 306 + 14 = 320.
    unsigned const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves the zero from 0000-03-01 to
    // 1970-01-01: 2026-01-15 gives 730485 + 9451 - 719468 = 20468.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes `days_from_civil` step by step: 20465 becomes 739933, which is era 5 and day 9448 in it,
// then March year 2025 and its day 317, and so 2026-01-12.
std::string civil_from_days(std::int64_t z) {
    z += 719468;
    std::int64_t const era = (z >= 0 ? z : z - 146096) / 146097;
    auto const doe = static_cast<unsigned>(z - era * 146097);
    unsigned const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned const mp = (5 * doy + 2) / 153;
    unsigned const d = doy - (153 * mp + 2) / 5 + 1;
    unsigned const m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    // Room for the widest the format writes for any value of its arguments; a date read
    // from a tag needs 11 bytes.
    char text[32];
    // Zero padding keeps four-digit years at a fixed width, so comparing two texts compares their
    // dates.
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return text;
}

std::optional<std::array<unsigned, 3>> read_date(std::string_view date) {
    // The length is tested first, which keeps the indexes and the `substr` calls below in range.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
    std::array<unsigned, 3> parts{};
    std::array<std::string_view, 3> texts{date.substr(0, 4), date.substr(5, 2), date.substr(8, 2)};
    for (std::size_t i = 0; i < 3; ++i) {
        for (char c : texts[i]) {
            if (c < '0' || c > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + static_cast<unsigned>(c - '0');
        }
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return std::nullopt;
    return parts;
}

// The Monday on or before the date.
std::optional<std::string> week_monday(std::string_view date) {
    auto parts = read_date(date);
    if (!parts) return std::nullopt;
    auto days = days_from_civil((*parts)[0], (*parts)[1], (*parts)[2]);
    // 1970-01-01 was a Thursday: Monday is 0 in this count.
    auto weekday = ((days + 3) % 7 + 7) % 7;
    return civil_from_days(days - weekday);
}

}  // namespace

std::vector<StablePick> stable_channel_versions(std::vector<std::string> const& choosable) {
    std::vector<StablePick> picks;
    for (auto const& tag : choosable) {
        // The "-" test keeps out pre-releases such as "v0.3.1-rc1".
        bool stable = versions::is_release_tag(tag) && tag.find('-') == std::string::npos &&
                      versions::compare_version_tags(tag, "v0.2.97") == std::strong_ordering::greater;
        if (stable) picks.push_back({tag, std::nullopt});
    }
    // A single stable release is enough to leave out all Nightlies.
    if (!picks.empty()) return picks;
    // The newest Nightly of each week.
    std::vector<std::pair<std::string, std::string>> weeks;
    for (auto const& tag : choosable) {
        auto date = versions::nightly_date(tag);
        if (!date) continue;
        auto monday = week_monday(*date);
        if (!monday) continue;
        // `weeks` holds one pair per week, its Monday and the newest tag seen so far, so the order
        // of the input does not decide which tag wins.
        auto found = std::find_if(weeks.begin(), weeks.end(), [&](auto const& week) { return week.first == *monday; });
        if (found == weeks.end()) {
            weeks.emplace_back(*monday, tag);
        } else if (versions::compare_version_tags(tag, found->second) == std::strong_ordering::greater) {
            found->second = tag;
        }
    }
    // The Mondays are "YYYY-MM-DD" texts and differ from each other, so descending text order is
    // newest week first.
    std::sort(weeks.begin(), weeks.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
    for (auto& [monday, tag] : weeks) picks.push_back({std::move(tag), std::move(monday)});
    return picks;
}

std::optional<std::string> nightly_suffix(std::string_view tag) {
    // "nightly-" and the date fill 18 characters, so the "-" is at index 18 and the suffix starts
    // at 19. The size test comes before the index and also refuses a tag that ends with that "-".
    if (!versions::nightly_date(tag) || tag.size() <= 19 || tag[18] != '-') return std::nullopt;
    return std::string(tag.substr(19));
}

std::string unique_instance_name(std::string_view base, std::vector<std::string> const& taken) {
    auto free = [&](std::string_view name) {
        return std::none_of(taken.begin(), taken.end(),
                            [&](std::string const& other) { return base::equal_ignoring_ascii_case(other, name); });
    };
    if (free(base)) return std::string(base);
    // Ends after at most one more try than there are taken names, since each try is a different
    // name.
    for (std::uint64_t n = 2;; ++n) {
        auto name = std::string(base) + " " + std::to_string(n);
        if (free(name)) return name;
    }
}

std::string loader_label(std::optional<instances::LoaderKind> loader, std::string_view version) {
    auto head = loader ? std::string(loader_name(loader_code(*loader))) : std::string("Vanilla");
    return head + " " + std::string(version);
}

std::optional<instances::LoaderKind> chosen_loader(InstanceKind kind, std::uint8_t loader) {
    // The loader code is ignored unless the kind is modded, so a form may keep one while another
    // kind is chosen.
    if (kind != k_modded) return std::nullopt;
    return loader_kind(loader);
}

}  // namespace varneth::instance_form
