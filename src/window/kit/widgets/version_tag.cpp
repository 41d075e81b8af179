/*
 * Names a version tag for people by trying the kinds of tag in turn and falling back to the tag's
 * own text. `version_display_name` gives the wording for lists and calls itself for the base of a
 * native build, while `version_title_text` gives the shorter title that `version_tag_text` draws.
 * The one state kept here is the table of native builds' bases, guarded by its own lock.
 */
#include "window/kit/widgets/version_tag.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "content/native_mods/build_record.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/imported_builds.hpp"
#include "game/versions/release_cache.hpp"
#include "game/versions/version_tags.hpp"
#include "services/i18n/i18n.hpp"
#include "window/instances/instance_form/instance_form.hpp"

namespace varneth::widgets {

std::optional<std::string> native_build_base_version(std::string_view tag) {
    if (!tag.starts_with("native-")) return std::nullopt;
    // A native build's id names its contents, so its base never changes while it exists.
    static std::mutex lock;
    // A missing answer is stored too, so an unreadable record is not read again. `std::less<>`
    // lets `find` take the view without building a string.
    static std::map<std::string, std::optional<std::string>, std::less<>> known;
    // Held during the read as well, so two threads asking for the same tag read its record once.
    std::lock_guard guard(lock);
    if (auto found = known.find(tag); found != known.end()) return found->second;
    std::optional<std::string> base;
    if (auto record = native_mods::read_native_build_record(tag); record && *record) base = (*record)->base;
    known.emplace(std::string(tag), base);
    return base;
}

std::string native_base_label(std::string_view base) {
    // "nightly-" and the date take 18 characters. In "nightly-2026-10-12" the five from index 13
    // are "10-12", giving "Nightly 10-12".
    if (base.starts_with("nightly-") && versions::nightly_date(base.substr(0, 18))) {
        return "Nightly " + std::string(base.substr(13, 5));
    }
    return versions::short_commit_label(base);
}

std::string version_display_name(std::string_view tag) {
    if (auto developer = version_store::developer_build_label(tag)) return *developer;
    if (tag.starts_with("native-")) {
        auto base = native_build_base_version(tag);
        // A record that names its own tag as the base would make the call below repeat without
        // end.
        if (!base || *base == tag) return std::string(i18n::tr("A build with your mods"));
        // The base is named by the same rules: a build on "nightly-2026-10-12" reads "Oct 12
        // update, with your mods" when no other known release shares that day.
        return i18n::tr_with("{version}, with your mods", {{"version", version_display_name(*base)}});
    }
    if (versions::nightly_date(tag)) return missing_version_label(tag);
    if (auto imported = versions::imported_version_label(tag)) return *imported;
    return std::string(tag);
}

std::string missing_version_label(std::string_view tag) {
    auto day = versions::nightly_day_and_time(tag);
    if (!day) return std::string(tag);
    auto date = instance_form::format_month_day(day->date);
    // The time joins the day before the last wording is put around both: "Nov 10", then "Nov 10,
    // 04:12 UTC", then "Nov 10, 04:12 UTC update".
    if (day->time) date = i18n::tr_with("{day}, {time} UTC", {{"day", date}, {"time", *day->time}});
    return i18n::tr_with("{date} update", {{"date", date}});
}

std::optional<std::string> version_tag_label(std::string_view tag) {
    if (auto developer = version_store::developer_build_label(tag)) return developer;
    if (!versions::nightly_date(tag)) return std::nullopt;
    // "nightly-" and the date are 18 characters; a "-" after them leads the commit.
    if (tag.size() > 19 && tag[18] == '-') return "Nightly \u00B7 " + std::string(tag.substr(19));
    return std::string("Nightly");
}

std::string short_build_commit(std::string_view tag) {
    auto label = version_tag_label(tag);
    if (!label) return {};
    auto separator = label->find(" \u00B7 ");
    if (separator == std::string::npos) return {};
    // The separator is 4 bytes long, since U+00B7 takes two in UTF-8. "Nightly · 1a2b3c4" gives
    // "1a2b3c4", and a shorter commit comes back whole.
    return label->substr(separator + 4, 7);
}

std::string version_title_text(std::string_view tag) {
    if (auto label = version_tag_label(tag)) return *label;
    if (auto imported = versions::imported_version_label(tag)) return *imported;
    // Every leading "v" goes: "v1.4.2" becomes "1.4.2", and a tag of nothing but "v" becomes
    // empty.
    auto first = tag.find_first_not_of('v');
    return first == std::string_view::npos ? std::string() : std::string(tag.substr(first));
}

ui::Element version_tag_text(std::string_view tag) {
    auto shown = version_title_text(tag);
    return ui::div().font_family("Geist Mono").text_size(22).line_height(ui::line_px(28)).font_weight(ui::FontWeight::Medium)
        .child(ui::text(std::move(shown)));
}

}  // namespace varneth::widgets
