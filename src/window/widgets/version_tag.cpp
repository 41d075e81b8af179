/*
 * Turns version tags into display text, trying the special forms before falling back to dropping
 * leading "v" characters. A native tag is resolved through its build record to a base tag, which
 * is then named by the same function. Those lookups are kept in one map for the process, guarded
 * by a mutex.
 */
#include "window/widgets/version_tag.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "content/native_mods/build_record.hpp"
#include "game/versions/imported_builds.hpp"
#include "game/versions/version_tags.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::widgets {

std::optional<std::string> native_build_base_version(std::string_view tag) {
    if (!tag.starts_with("native-")) return std::nullopt;
    // A native build's id names its contents, so its base never changes while it exists.
    static std::mutex lock;
    // Failed reads are stored too, as an empty value, and are not tried again. The transparent
    // comparator lets `find` take the `string_view` without building a string.
    static std::map<std::string, std::optional<std::string>, std::less<>> known;
    std::lock_guard guard(lock);
    if (auto found = known.find(tag); found != known.end()) return found->second;
    std::optional<std::string> base;
    if (auto record = native_mods::read_native_build_record(tag); record && *record) base = (*record)->base;
    known.emplace(std::string(tag), base);
    return base;
}

std::string native_base_label(std::string_view base) {
    if (base.starts_with("nightly-") && versions::nightly_tag_date(base.substr(0, 18))) {
        // In "nightly-2026-10-12" the month starts at offset 13, so five characters give "10-12".
        return "Nightly " + std::string(base.substr(13, 5));
    }
    bool commit = base.size() == 40 && std::all_of(base.begin(), base.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (commit) return std::string(base.substr(0, 9)) + "\u2026";
    return std::string(base);
}

std::string version_display_name(std::string_view tag) {
    if (tag.starts_with("native-")) {
        auto base = native_build_base_version(tag);
        // A record naming its own tag as base is treated like a missing one; otherwise the call
        // below would recurse without end.
        if (!base || *base == tag) return std::string(i18n::tr("A build with your mods"));
        return i18n::tr_with("{version}, with your mods", {{"version", version_display_name(*base)}});
    }
    if (tag.starts_with("nightly-") && versions::nightly_tag_date(tag)) {
        std::string shown(i18n::tr("Nightly"));
        auto rest = tag.substr(std::string_view("nightly-YYYY-MM-DD").size());
        if (rest.starts_with('-')) rest.remove_prefix(1);
        if (!rest.empty()) shown += " \u00B7 " + std::string(rest);
        return shown;
    }
    if (auto imported = versions::imported_version_label(tag)) return *imported;
    auto first = tag.find_first_not_of('v');
    // A tag that is empty or all "v" gives `npos`, and `substr(npos)` would throw, so it becomes
    // empty text.
    return std::string(first == std::string_view::npos ? std::string_view() : tag.substr(first));
}

ui::Element version_tag_text(std::string_view tag) {
    return ui::div().font_family("Geist Mono").text_size(22).line_height(ui::line_px(28)).font_weight(ui::FontWeight::Medium)
        .child(ui::text(version_display_name(tag)));
}

}  // namespace varneth::widgets
