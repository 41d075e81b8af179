/*
 * Turns left-out records into JSON, into a sentence for the user, and back from JSON. Reading and
 * writing share one table that pairs each reason with its word, so the two directions agree. What
 * `reason_has_detail` answers steers reading, writing and matching alike: for a reason without a
 * detail, `with` is not read, is written as null and is passed over in a comparison. Nothing here
 * keeps state between calls.
 */
#include "content/native_mods/left_out.hpp"

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace {

// Null covers both a missing key and a value of another type, so callers need one test. The
// pointer borrows from `value` and must not outlive it.
std::string const* text_member(nlohmann::ordered_json const& value, char const* key) {
    auto found = value.find(key);
    return found != value.end() && found->is_string() ? &found->get_ref<std::string const&>() : nullptr;
}

// `OtherVersion` has to stay in the first row, because `wire_name` falls back on that row's word.
// A new reason needs a row here, or it would be written as "other-version".
constexpr std::array<std::pair<std::string_view, LeftOutReason>, 6> k_reasons = {{
    {"other-version", LeftOutReason::OtherVersion},
    {"clash", LeftOutReason::Clash},
    {"needs", LeftOutReason::Needs},
    {"unfit", LeftOutReason::Unfit},
    {"newer", LeftOutReason::Newer},
    {"did-not-build", LeftOutReason::DidNotBuild},
}};

// The carried text without its closing full stops: the sentence adds its own.
std::string without_final_stops(std::string_view text) {
    // Closing stops go one at a time: "it changes the water..." loses three, and a text of stops
    // alone becomes empty.
    while (text.ends_with('.')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The view points at a literal in `k_reasons`, so it stays valid for the whole run.
std::string_view wire_name(LeftOutReason reason) {
    for (auto const& [word, listed] : k_reasons) {
        if (listed == reason) {
            return word;
        }
    }
    return k_reasons[0].first;
}

}  // namespace

std::string left_out_text(LeftOut const& entry) {
    // A missing detail becomes an empty text here, so the cases below can fill their placeholder
    // without testing for one.
    std::string other = entry.with.value_or(std::string());
    switch (entry.reason) {
        case LeftOutReason::Clash:
            return i18n::tr_with("{name} was left out: clashes with {other}", {{"name", entry.id}, {"other", other}});
        case LeftOutReason::Needs:
            return i18n::tr_with("{name} was left out: it needs {other}, which was left out",
                                 {{"name", entry.id}, {"other", other}});
        case LeftOutReason::Unfit:
            return i18n::tr_with("{name} was left out of this build: {why}. It comes back when its author makes a "
                                 "version for this game.",
                                 {{"name", entry.id}, {"why", without_final_stops(other)}});
        case LeftOutReason::Newer:
            return i18n::tr_with("{name} was left out of this build: {why}. It comes back when this instance is "
                                 "updated to the version it was made for.",
                                 {{"name", entry.id}, {"why", without_final_stops(other)}});
        case LeftOutReason::DidNotBuild:
            return i18n::tr_with("{mod} looked compatible with this game but didn't build. This is for {mod}'s author "
                                 "to fix; the mod is switched off here. Details were saved to the build log.",
                                 {{"mod", entry.id}});
        // Leaving the switch leads to the last return, which also gives a value outside the enum a
        // sentence.
        case LeftOutReason::OtherVersion:
            break;
    }
    return i18n::tr_with("{name} was left out: made for another Varneth version", {{"name", entry.id}});
}

nlohmann::ordered_json left_out_json(LeftOut const& entry) {
    // A detail stored with a reason that has none is dropped: `DidNotBuild` holding "ignored" is
    // written with a null `with`.
    bool carries = reason_has_detail(entry.reason);
    return nlohmann::ordered_json{{"id", entry.id},
                                  {"version", entry.version},
                                  {"why", wire_name(entry.reason)},
                                  {"with", carries && entry.with ? nlohmann::ordered_json(*entry.with)
                                                                 : nlohmann::ordered_json(nullptr)}};
}

nlohmann::ordered_json left_out_json_list(std::span<LeftOut const> entries,
                                          std::map<std::string, std::optional<std::string>> const& digests) {
    auto list = nlohmann::ordered_json::array();
    for (auto const& entry : entries) {
        auto object = left_out_json(entry);
        auto digest = digests.find(entry.id);
        // An id missing from the map and an id mapped to no digest both end as null, so a reader
        // can't tell the two apart.
        object["sha256"] = digest != digests.end() && digest->second ? nlohmann::ordered_json(*digest->second)
                                                                      : nlohmann::ordered_json(nullptr);
        list.push_back(std::move(object));
    }
    return list;
}

// Keys other than the four known ones are ignored. A missing or non-text `id`, `version` or `why`
// makes the whole entry read as nothing.
std::optional<LeftOut> read_left_out(nlohmann::ordered_json const& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto const* id = text_member(value, "id");
    auto const* version = text_member(value, "version");
    auto const* why = text_member(value, "why");
    if (!id || !version || !why) {
        return std::nullopt;
    }
    // The entry starts as `OtherVersion`, and the loop below changes that only on a matching word;
    // "mystery" matches no row and so keeps it.
    LeftOut entry{*id, *version, LeftOutReason::OtherVersion, std::nullopt};
    for (auto const& [word, reason] : k_reasons) {
        if (word == *why) entry.reason = reason;
    }
    // This test must come after the word is resolved. A "clash" without a text in `with` is
    // refused, while "did-not-build" with one is accepted and the text is left behind.
    if (reason_has_detail(entry.reason)) {
        auto const* with = text_member(value, "with");
        if (!with) {
            return std::nullopt;
        }
        entry.with = *with;
    }
    return entry;
}

bool left_out_contains(LeftOut const& entry, std::span<LeftOut const> entries) {
    for (auto const& other : entries) {
        if (other.id != entry.id || other.version != entry.version || other.reason != entry.reason) {
            continue;
        }
        // A reason without a detail ignores `with`, whatever it holds.
        if (reason_has_detail(entry.reason) && other.with != entry.with) {
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace varneth::native_mods
