/*
 * Builds one row of the release list from state that it only reads. `render` copies the release,
 * works out its status from the shared records, then has `action` choose the single control and
 * `meta_line` write the facts beside it; notices and patch notes are stacked below. The running
 * operation comes from the queue and the size on disk from the page's table, so each of these can
 * change without the others. Work starts only in the click handler, which runs after the frame and
 * therefore owns copies of what it needs.
 */
#include "window/versions/blocks_versions/blocks_versions.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/home/home/home.hpp"
#include "window/home/home/version_lines.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/widgets/hover.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/version_tag.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::blocks_versions {

using ui::div;
using ui::Element;

namespace {

bool listed(std::vector<std::string> const& tags, std::string const& tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The box of a running install or removal: its bar and a short text beside it.
Element progress_box(std::optional<widgets::Progress> progress, std::string text, palette::Palette const& palette) {
    // The fixed width fits inside the 190 wide control column that `render` lays out, so a row
    // keeps its shape when its button gives way to a bar.
    return div().flex_row().items_center().gap(10).w(180)
        .child(widgets::progress_bar(progress, palette))
        .child(widgets::type_text("micro").w(36).text_color(palette.text_muted.rgba()).child(ui::text(std::move(text))));
}

// Picks one control, first match wins. The queue is asked before `installed`, so a tag that is
// still listed as installed while it is being installed again or removed shows that operation and
// not its usual controls.
Element action(ListContext const& context, ReleaseRecord const& entry, bool installed) {
    auto const& operations = context.view.operations;
    auto const& palette = context.palette;
    if (operations.running() && *operations.running() == entry.tag) {
        return progress_box(widgets::Progress{operations.fractions().previous, operations.fractions().current},
                            percent_text(operations.progress()), palette);
    }
    if (operations.removing(entry.tag)) {
        return progress_box(std::nullopt, std::string(i18n::tr("Removing…")), palette);
    }
    // `installed_controls` may be an empty function, and calling one throws, so an empty box
    // stands in for it.
    if (installed) return context.installed_controls ? context.installed_controls(entry.tag) : div();
    if (entry.asset) {
        auto install = widgets::button("install-" + entry.tag, "Install", widgets::ButtonKind::Secondary, palette);
        // One install at a time: while any runs, the others wait, faded and deaf.
        if (operations.running()) return std::move(install).opacity(0.4f).cursor(ui::Cursor::Arrow).no_tab_stop();
        // `links` and `entry` are captured by value because the click comes after this frame:
        // `entry` refers to a local of `render`, and the view's references are only for the frame.
        return std::move(install).on_click([links = context.view.links, entry](ui::ClickEvent const&, ui::EventContext&) {
            links.window.install(entry);
            links.context.redraw();
        });
    }
    // Reached when the release is neither busy nor installed and has no asset to download.
    // `shared.links` can be unset, hence the test before it is dereferenced.
    auto const& shared = context.view.shared;
    auto notice = home::platform_build_notice(home::this_build_platform(), shared.links ? shared.links->website : "");
    return widgets::type_text("caption").text_color(palette.text_muted.rgba()).child(ui::text(std::move(notice.text)));
}

}  // namespace

// Each part after the date brings its own separator, so a missing one leaves no gap: a release
// without an asset but with a measured install gives the date, one dot and the size on disk.
std::string meta_line(ReleaseRecord const& entry, SizeTable const& sizes) {
    std::string line = entry.date;
    if (entry.asset) line += "  \u00B7  " + widgets::megabytes(entry.asset->size);
    // A size counts only while the tag is also in `installed`; an installed build with no entry in
    // `sizes` just goes without that part.
    if (listed(sizes.installed, entry.tag)) {
        auto found = std::find_if(sizes.sizes.begin(), sizes.sizes.end(), [&](auto const& pair) { return pair.first == entry.tag; });
        if (found != sizes.sizes.end()) {
            line += "  \u00B7  " + i18n::tr_with("{size} on disk", {{"size", widgets::megabytes(found->second)}});
        }
    }
    return line;
}

// Only the first separator counts: "Update 2: Caves: Part 1" gives "Caves: Part 1". The result is
// a view into `name`, so the caller's string must outlive it.
std::string_view title_of(std::string_view name) {
    auto separator = name.find(": ");
    return separator == std::string_view::npos ? name : name.substr(separator + 2);
}

// A progress of 0.125 is exactly 12.5 and gives "12%", while 0.375 is 37.5 and gives "38%". Values
// outside 0 to 1 are not clamped.
std::string percent_text(float progress) {
    // The default rounding mode rounds halves to the even neighbour.
    return fmt::format("{:.0f}%", std::nearbyint(static_cast<double>(progress) * 100));
}

// `position` indexes the span unchecked, so the caller must keep it below the list's length.
Element render(ListContext const& context, std::size_t position) {
    ReleaseRecord const entry = context.releases[position];
    auto const& shared = context.view.shared;
    auto const& page = context.view.page;
    auto const& palette = context.palette;
    std::optional<Element> notes;
    if (context.patch_notes) notes = context.patch_notes(entry);

    bool installed = listed(shared.installed_versions, entry.tag);
    // Tested apart from `installed` and ahead of it below, so a row carries at most one status
    // label and the selected version reads "In use" rather than "Installed".
    bool in_use = home::selected_version(shared) == entry.tag;

    auto right = div().flex_col().items_end().gap(2).flex_grow_0().flex_shrink_0();
    if (in_use) {
        right = std::move(right).child(widgets::label(std::string(i18n::tr("In use"))).text_color(palette.accent_text.rgba()));
    } else if (installed) {
        right = std::move(right).child(widgets::label(std::string(i18n::tr("Installed"))).text_color(palette.text_secondary.rgba()));
    }
    right = std::move(right).child(widgets::label(meta_line(entry, context.sizes)).text_color(palette.text_muted.rgba()));

    // Only the title column can give way: it may shrink to nothing and truncates its title, while
    // the status and control columns neither grow nor shrink.
    auto header = div().relative().flex_row().items_center().gap(16)
        .child(div().flex_col().flex_1().min_w(0).gap(4)
                   .child(widgets::version_tag_text(entry.tag).text_color(palette.text.rgba()))
                   .child(widgets::type_text("ui").text_color(palette.text_muted.rgba()).truncate()
                              .child(ui::text(std::string(title_of(entry.title))))))
        .child(std::move(right))
        .child(div().flex_row().justify_end().w(190).flex_grow_0().flex_shrink_0()
                   .child(action(context, entry, installed)));

    // The hover handler records under this id and the tinted body is given the same one, so the
    // two must stay equal and differ from row to row.
    std::string id = "release-" + entry.tag;
    auto [light, dark] = blocks::bevel(palette.panel_bevel_light.rgba(), palette.bevel_shadow.rgba(), 2);
    auto row = div().id(id).relative().flex_col().gap(10).py(14).px(16).bg(palette.panel.rgba()).border(2)
        .border_color(palette.border.rgba())
        .on_hover([id](ui::HoverEvent const& e, ui::EventContext& cx) { widgets::record_hover(id, e.hovered, cx.window()); })
        .child(std::move(light)).child(std::move(dark))
        // A hovered row tints like a blocks button.
        .child(widgets::blocks_button_body(id, palette.control.rgba(), 0, 0))
        .child(std::move(header));
    // The shared records hold one install error at a time, so it is matched by tag to reach its
    // own row. It is independent of the removal notice below, and a row can show both.
    if (shared.install_error && shared.install_error->tag == entry.tag) {
        // The sentence says what failed; the service's own words go under it.
        row = std::move(row).child(widgets::info_box(shared.install_error->message, palette));
        if (auto const& details = shared.install_error->details; !details.empty()) {
            row = std::move(row).child(widgets::details_line(details, palette));
        }
    }
    // An installed release's refused or failed removal says why under its own row.
    if (page.version_notice && page.version_notice->tag == entry.tag) {
        row = std::move(row).child(widgets::info_box(page.version_notice->message, palette));
        if (auto const& details = page.version_notice->details; !details.empty()) {
            row = std::move(row).child(widgets::details_line(details, palette));
        }
    }
    if (notes) row = std::move(row).child(std::move(*notes));
    return row;
}

}  // namespace varneth::blocks_versions
