// The blocks look's groups of builds that live only on this computer, their rows and
// the actions of an installed version.
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/versions/blocks_versions/blocks_versions.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::blocks_versions {

using ui::div;
using ui::Element;

// Returns nothing when no tag passes, so the page never shows a heading without rows. The title is
// translated here, while the message is shown as it is passed and must already be translated.
std::optional<Element> installed_group(RowsView const& view, std::string_view title,
                                       std::function<bool(std::string const&)> const& keep,
                                       std::optional<std::string> const& message, SizeOf const& size_of) {
    auto tags = home::group_tags(view.shared, view.operations, keep);
    if (tags.empty()) return std::nullopt;
    auto const& palette = view.shared.palette;
    auto group = div().flex_col().gap(8)
                     .child(widgets::label(std::string(i18n::tr(title))).text_color(palette.text_muted.rgba()));
    if (message) group = std::move(group).child(widgets::info_box(*message, palette));
    for (auto const& tag : tags) group = std::move(group).child(version_row(view, tag, size_of));
    return group;
}

Element version_row(RowsView const& view, std::string const& tag, SizeOf const& size_of) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    auto parts = home::build_details(tag);
    // A version whose size isn't known simply goes without this part.
    if (auto bytes = size_of(tag)) parts.push_back(i18n::tr_with("{size} on disk", {{"size", widgets::megabytes(*bytes)}}));
    std::string detail;
    for (auto const& part : parts) detail += (detail.empty() ? "" : "  \u00B7  ") + part;

    Element right;
    // While the version is being removed, the bar replaces its actions, so neither Use nor Remove
    // can be pressed. The bar gets no progress value because there is no fraction to show.
    if (view.operations.removing(tag)) {
        right = div().flex_row().items_center().gap(10).w(180)
                    .child(widgets::progress_bar(std::nullopt, palette))
                    .child(widgets::type_text("micro").text_color(palette.text_muted.rgba())
                               .child(ui::text(std::string(i18n::tr("Removing\u2026")))));
    } else {
        right = version_actions(view, tag);
    }
    auto header = div().flex_row().items_center().gap(16)
                      .child(div().flex_col().flex_1().min_w(0).gap(4)
                                 .child(widgets::type_text("heading").text_color(palette.text.rgba())
                                            .child(ui::text(home::version_name(tag))))
                                 .child(widgets::type_text("caption").id("version-detail-" + tag)
                                            .text_color(palette.text_muted.rgba()).child(ui::text(detail))));
    if (home::selected_version(view.shared) == tag) {
        header = std::move(header).child(widgets::label(std::string(i18n::tr("In use"))).text_color(palette.success.rgba()));
    }
    // The fixed width, which doesn't shrink, keeps the right-hand column aligned from row to row
    // whatever it holds. The name column has min_w(0) and gives way instead.
    header = std::move(header).child(div().flex_row().justify_end().w(190).flex_shrink_0().child(std::move(right)));
    auto [light, dark] = blocks::bevel(palette.panel_bevel_light.rgba(), palette.bevel_shadow.rgba(), 2);
    auto row = div().id("version-" + tag).relative().flex_col().gap(10).py(14).px(16).bg(palette.panel.rgba()).border(2)
                   .border_color(palette.border.rgba()).child(std::move(light)).child(std::move(dark)).child(std::move(header));
    // The page keeps a single notice, so it is matched by tag to appear under the row it concerns.
    if (page.version_notice && page.version_notice->tag == tag) {
        row = std::move(row).child(widgets::info_box(page.version_notice->message, palette));
        if (auto const& details = page.version_notice->details; !details.empty()) {
            row = std::move(row).child(widgets::details_line(details, palette));
        }
    }
    return row;
}

// Removal takes two presses. The page remembers one tag awaiting confirmation, so at most one
// version shows "Remove for good", and its Use button is hidden meanwhile to leave a single
// choice.
Element version_actions(RowsView const& view, std::string const& tag) {
    auto const& palette = view.shared.palette;
    bool confirming = view.page.remove_confirm_tag == tag;
    auto row = div().flex_row().items_center().gap(4);
    if (!confirming) {
        if (auto use = home::use_choice(view.shared, tag)) {
            // The handler runs after this call has returned, so it keeps its own copies of the
            // links, the id and the tag. The choice also supplies the tip, and without a choice
            // there is no Use button.
            row = std::move(row).child(widgets::button("use-" + tag, "Use", widgets::ButtonKind::Ghost, palette)
                                           .tooltip(glass_ui::Tip{use->second})
                                           .on_click([links = view.links, id = use->first, tag](ui::ClickEvent const&, ui::EventContext&) {
                                               links.window.use_version(id, tag);
                                               links.context.redraw();
                                           }));
        }
    }
    auto remove = widgets::button("remove-" + tag, confirming ? "Remove for good" : "Remove",
                                  confirming ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Ghost, palette);
    if (confirming) remove = std::move(remove).text_color(palette.danger.rgba());
    return std::move(row).child(
        std::move(remove).on_click([links = view.links, tag](ui::ClickEvent const&, ui::EventContext&) {
            // The result is checked twice: that the update gave an answer at all, then that this
            // press was the confirming one. Only then is the version removed. The redraw follows
            // either way, since the press may have changed the button's label.
            auto second = links.page.update([&](home_state::VersionsPage& page) { return home::on_remove_pressed(page, tag); });
            if (second && *second) links.window.remove_version(tag);
            links.context.redraw();
        }));
}

}  // namespace varneth::blocks_versions
