/*
 * Turns the revision of a game build into words for a player. A revision is first matched to a
 * version name, through the cached release description or an installed Nightly, and a Nightly name
 * becomes the day of its update. What cannot be matched gets a general phrase if it is a full
 * commit, else its own shortened text, so the two label functions return text in every case.
 */
#include "content/native_mods/build_labels.hpp"

#include "content/native_mods/notices.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/release_cache.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/time_labels.hpp"

namespace varneth::native_mods {

namespace {

// The first seven characters, or the whole text when shorter or when the eighth byte
// would split a character.
std::string short_revision(std::string_view revision) {
    if (revision.size() <= 7) {
        return std::string(revision);
    }
    // In UTF-8 a byte of the form 10xxxxxx continues a character. In "abcdefé" the "é" fills bytes
    // 6 and 7, so cutting at 7 would halve it and the whole text is returned.
    auto next = static_cast<unsigned char>(revision[7]);
    if ((next & 0xC0) == 0x80) {
        return std::string(revision);
    }
    return std::string(revision.substr(0, 7));
}

}  // namespace

// Exactly 40 lowercase hex digits; an abbreviated commit or one in capitals does not count.
bool is_full_commit(std::string_view revision) {
    return revision.size() == 40 && revision.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> release_tag_of_build(std::string_view revision) {
    if (!is_full_commit(revision)) {
        return std::nullopt;
    }
    // The cache keeps only an index whose signed digest matched.
    if (auto cached = read_sdk_description(revision); cached && cached->version) {
        return cached->version;
    }
    // Revision "ab12cd3…" matches an installed "nightly-2026-03-09-ab12cd3". Only seven digits are
    // compared, and the first match in list order wins.
    auto suffix = revision.substr(0, 7);
    for (auto const& name : versions::installed_versions()) {
        if (name.starts_with("nightly-") && name.ends_with(suffix)) {
            return name;
        }
    }
    return std::nullopt;
}

// Gives nothing for a name that holds no Nightly day, which lets `version_label` fall back to the
// name itself. The time appears only when the name carries one.
std::optional<std::string> update_day_label(std::string_view name) {
    auto when = versions::nightly_day_and_time(name);
    if (!when) return std::nullopt;
    auto day = i18n::format_month_day(when->date);
    if (when->time) return i18n::tr_with("the {day}, {time} UTC update", {{"day", day}, {"time", *when->time}});
    return i18n::tr_with("the {day} update", {{"day", day}});
}

std::string version_label(std::string_view version) {
    return update_day_label(version).value_or(std::string(version));
}

// A `version` that is given is used as it stands, without a check against `revision`; the lookup
// runs only when it is absent.
std::string game_build_label(std::string_view revision, std::optional<std::string> const& version) {
    auto known = version ? version : release_tag_of_build(revision);
    if (known) {
        return version_label(*known);
    }
    if (is_full_commit(revision)) {
        return std::string(i18n::tr("your Varneth version"));
    }
    return short_revision(revision);
}

// Follows the same steps for a build other than the player's, so an unmatched full commit reads
// "another" where `game_build_label` says "your".
std::string other_build_label(std::string_view revision) {
    if (auto known = release_tag_of_build(revision)) {
        return version_label(*known);
    }
    if (is_full_commit(revision)) {
        return std::string(i18n::tr("another Varneth version"));
    }
    return short_revision(revision);
}

}  // namespace varneth::native_mods
