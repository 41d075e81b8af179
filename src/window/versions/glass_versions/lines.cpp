// The glass look's version line, the actions of an installed version and of a release.
#include <cmath>

#include <fmt/format.h>

#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/versions/glass_versions/glass_versions.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::glass_versions {

using ui::div;
using ui::Element;
using ui::FontWeight;
using blocks_versions::on_page;

namespace {

// Exact, case-sensitive comparison over the whole list, and false for an empty one.
bool listed(std::vector<std::string> const& tags, std::string const& tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

// The text is passed as the untranslated key and translated here, so callers hand over plain
// English such as "In use". The colour goes straight to the dot; the callers below give the accent
// for Given and 0 for the other two tones.
Element status_label(glass_ui::StatusKind tone, std::uint32_t colour, std::string_view text) {
    return div().flex_row().items_center().gap(6)
        .child(glass_ui::status_dot(tone, colour))
        .child(glass_ui::text(std::string(i18n::tr(text)), 13, FontWeight::Normal, 0.7f));
}

// With a fraction the caller's text is replaced by a percentage; without one the bar gets no
// progress value and the text stands as given. The label comes from the fraction, while the bar is
// fed the previous and current values held by the operations.
Element busy_row(VersionsView const& view, std::optional<float> fraction, std::string text) {
    std::optional<widgets::Progress> bar;
    if (fraction) {
        bar = widgets::Progress{view.operations.fractions().previous, view.operations.fractions().current};
        // Rounded to a whole number before formatting: 0.426 becomes 42.6 and then 43%. Under the
        // default rounding mode an exact half goes to the even neighbour, so 0.125 reads 12%.
        text = fmt::format("{:.0f}%", std::nearbyint(static_cast<double>(*fraction) * 100));
    }
    return div().flex_row().items_center().gap(10).w(180)
        .child(widgets::progress_bar(bar, view.shared.palette))
        .child(glass_ui::text(std::move(text), 13, FontWeight::Normal, 0.55f));
}

// Builds the panel of one version: title with badges, a grey detail line, the caller's actions at
// the right, and below them any notice for this tag. The detail is taken by value because the
// users and the size on disk are appended to it here.
Element version_line(VersionsView const& view, std::string const& tag, std::string name, std::string detail, bool latest,
                     SizeOf const& size_of, Element actions) {
    auto const& shared = view.shared;
    auto const& page = view.page;
    bool installed = listed(shared.installed_versions, tag);
    bool in_use = home::selected_version(shared) == tag;
    // The separator is written only when something already stands before it, and empty parts are
    // skipped, so no dot is left dangling. A detail "A" with the parts "" and "B" ends as "A · B",
    // and an empty detail with "B" ends as "B".
    auto add = [&detail](std::string const& part) {
        if (part.empty()) return;
        detail += (detail.empty() ? "" : " \u00B7 ") + part;
    };
    add(home::users_text(home::users_of(shared, tag), installed));
    // A size that size_of cannot give leaves the part out rather than showing zero.
    if (auto bytes = size_of(tag)) add(i18n::tr_with("{size} on disk", {{"size", widgets::megabytes(*bytes)}}));

    auto title = div().flex_row().items_center().gap(10)
                     .child(glass_ui::text(std::move(name), 16, FontWeight::Semibold, 1).line_height(ui::line_px(24)));
    if (latest) title = std::move(title).child(status_label(glass_ui::StatusKind::Given, shared.palette.accent.rgb, "Latest"));
    // "In use" is tested first, so a version that is both selected and installed carries one of
    // these two badges, not both. "Latest" above is independent and can stand beside either.
    if (in_use) {
        title = std::move(title).child(status_label(glass_ui::StatusKind::Success, 0, "In use"));
    } else if (installed) {
        title = std::move(title).child(status_label(glass_ui::StatusKind::Idle, 0, "Installed"));
    }
    // The zero minimum width lets a long name or detail shrink inside the row; the actions refuse
    // to shrink, so the text gives way and the buttons keep their size.
    auto column = div().flex_col().flex_1().min_w(0).gap(2).child(std::move(title));
    if (!detail.empty()) {
        auto line = glass_ui::text(detail, 13, FontWeight::Normal, 0.6f).id("version-line-" + tag).line_height(ui::line_px(19.5f));
        if (auto commit = home::short_build_commit(tag); !commit.empty()) {
            line = std::move(line).tooltip(glass_ui::Tip{i18n::tr_with("Build {commit}", {{"commit", commit}})});
        }
        column = std::move(column).child(std::move(line));
    }
    auto panel = scenery::glass::panel(20).id("version-" + tag).relative().flex_col().gap(12).p(20)
                     .child(div().relative().flex_row().items_center().gap(16)
                                .child(std::move(column))
                                .child(std::move(actions).flex_shrink_0()));
    // The page holds one notice at a time, so it is matched by tag to appear under the version it
    // speaks of and not under the others.
    if (page.version_notice && page.version_notice->tag == tag) {
        panel = std::move(panel).child(widgets::info_box(page.version_notice->message, shared.palette));
        if (auto const& details = page.version_notice->details; !details.empty()) {
            panel = std::move(panel).child(widgets::details_line(details, shared.palette));
        }
    }
    return panel;
}

// An installed version has two faces: the usual Use and bin buttons, or, once the bin was pressed,
// Cancel and the final removal. Handlers copy the tag and the links because they run after this
// call has returned.
Element version_actions(VersionsView const& view, std::string const& tag) {
    auto const& palette = view.shared.palette;
    auto const& links = view.links.rows;
    auto row = div().relative().flex_row().items_center().gap(8);
    // The page keeps a single optional tag, so asking about one version withdraws the question
    // from another. An empty optional equals no tag.
    if (view.page.remove_confirm_tag == tag) {
        return std::move(row)
            .child(widgets::button("remove-cancel-" + tag, "Cancel", widgets::ButtonKind::Ghost, palette)
                       .on_click(on_page(links, [](home_state::VersionsPage& versions) { versions.remove_confirm_tag.reset(); })))
            .child(glass_ui::soft_button("remove-" + tag, std::nullopt, std::string(i18n::tr("Remove for good")), 36, palette)
                       .text_color(glass_ui::danger_ink())
                       .on_click([links, tag](ui::ClickEvent const&, ui::EventContext&) {
                           links.window.remove_version(tag);
                           links.context.redraw();
                       }));
    }
    // The choice is a pair: the first value is the id passed to use_version, the second the
    // button's tip. Without a choice the button is left out altogether.
    if (auto use = home::use_choice(view.shared, tag)) {
        row = std::move(row).child(glass_ui::soft_button("use-" + tag, std::nullopt, std::string(i18n::tr("Use")), 36, palette)
                                       .tooltip(glass_ui::Tip{use->second})
                                       .on_click([links, id = use->first, tag](ui::ClickEvent const&, ui::EventContext&) {
                                           links.window.use_version(id, tag);
                                           links.context.redraw();
                                       }));
    }
    auto bin = glass_ui::icon_button("bin-" + tag, "delete-02", false, palette, 36, 17, 10);
    auto users = home::users_of(view.shared, tag);
    // A version that still has users gets a dimmed bin with a tip and no click handler, so its
    // removal can't be started from here.
    if (!users.empty()) {
        bin = std::move(bin).opacity(0.4f).cursor(ui::Cursor::Arrow).tooltip(glass_ui::Tip{home::bin_tip(users)});
    } else {
        // The first press merely records the tag. The removal itself waits for the second button,
        // which the next drawing of this row offers.
        bin = std::move(bin).on_click(on_page(links, [tag](home_state::VersionsPage& versions) { versions.remove_confirm_tag = tag; }));
    }
    return std::move(row).child(std::move(bin));
}

// The checks run from the most pressing state to the least: being installed, being removed,
// installed, without a build for this platform, and last installable. The order matters, since a
// version under removal may still be listed as installed and would otherwise show its normal
// buttons.
Element release_actions(VersionsView const& view, ReleaseRecord const& release) {
    auto const& tag = release.tag;
    auto const& shared = view.shared;
    auto const& operations = view.operations;
    if (operations.running() && *operations.running() == tag) {
        return busy_row(view, operations.progress(), {});
    }
    if (operations.removing(tag)) return busy_row(view, std::nullopt, std::string(i18n::tr("Removing\u2026")));
    if (listed(shared.installed_versions, tag)) return version_actions(view, tag);
    if (!release.asset) {
        auto notice = home::platform_build_notice(home::this_build_platform(), shared.links ? shared.links->website : "");
        auto text = glass_ui::text(std::move(notice.text), 13, FontWeight::Normal, 0.55f);
        if (!notice.link) return text;
        return std::move(text).id("no-build-" + tag).cursor_pointer()
            .on_click([link = *notice.link](ui::ClickEvent const&, ui::EventContext& context) {
                if (auto opened = desktop::open_link(link); !opened) glass_toast::show(glass_toast::opening_failure_text(opened.error()), context.window().now());
            });
    }
    // A failed install says why on its own row, as the blocks page does, beside its retry.
    // The sentence says what failed, and the service's own words are its tip.
    std::optional<std::string> failure;
    std::optional<std::string> facts;
    // The shared install error comes first and wins when both it and the page's notice name this
    // tag. Message and details are taken from the same source, so the tip can't belong to another
    // failure.
    for (auto const* said : {&shared.install_error, &view.page.version_notice}) {
        if (failure || !*said || (*said)->tag != tag) continue;
        failure = (*said)->message;
        if (!(*said)->details.empty()) facts = (*said)->details;
    }
    auto install = glass_ui::soft_button("install-" + tag, std::nullopt,
                                         std::string(i18n::tr(failure ? "Try again" : "Install")), 36, shared.palette);
    // Whatever runs here concerns another tag, as this one's own case returned above. The button
    // is dimmed and given no handler, so a second install can't be started from this row
    // meanwhile.
    if (operations.running()) {
        install = std::move(install).opacity(0.4f).cursor(ui::Cursor::Arrow);
    } else {
        // The whole release is copied into the handler, because the reference may be gone by the
        // time of the click.
        install = std::move(install).on_click([links = view.links.rows, release](ui::ClickEvent const&, ui::EventContext&) {
            links.window.install(release);
            links.context.redraw();
        });
    }
    if (!failure) return install;
    // The message is moved out here, so the uses of failure for the button's label and for the
    // early return have to stay above this line.
    auto said = glass_ui::text(std::move(*failure), 13, FontWeight::Normal, 1).text_color(glass_ui::danger_ink()).max_w(420)
                    .id("install-error-" + tag);
    if (facts) said = std::move(said).tooltip(glass_ui::Tip{std::move(*facts)});
    return div().flex_row().items_center().gap(12).min_w(0).child(std::move(said)).child(std::move(install));
}

}  // namespace varneth::glass_versions
