#include "window/widgets/version_tag.hpp"

#include "game/versions/imported_builds.hpp"
#include "game/versions/version_tags.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::widgets {

std::string version_display_name(std::string_view tag) {
    if (tag.starts_with("nightly-") && versions::nightly_tag_date(tag)) {
        std::string shown(i18n::tr("Nightly"));
        auto rest = tag.substr(std::string_view("nightly-YYYY-MM-DD").size());
        if (rest.starts_with('-')) rest.remove_prefix(1);
        if (!rest.empty()) shown += " \u00B7 " + std::string(rest);
        return shown;
    }
    if (auto imported = versions::imported_version_label(tag)) return *imported;
    auto first = tag.find_first_not_of('v');
    return std::string(first == std::string_view::npos ? std::string_view() : tag.substr(first));
}

ui::Element version_tag(std::string_view tag) {
    return ui::div().font_family("Geist Mono").text_size(22).line_height(ui::line_px(28)).font_weight(ui::FontWeight::Medium)
        .child(ui::text(version_display_name(tag)));
}

}  // namespace varneth::widgets
