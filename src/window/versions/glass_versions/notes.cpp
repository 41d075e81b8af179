// A release's notes: the glass look's What's new (the changes for players, or a count
// with the technical sections behind a second header) and the patch notes of both
// looks, the whole notes as Markdown, parsed once per release.
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/versions/glass_versions/glass_versions.hpp"
#include "window/home/home/version_lines.hpp"
#include "window/kit/markdown/markdown.hpp"
#include "window/kit/widgets/look_controls.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::glass_versions {

using ui::div;
using ui::Element;
using ui::FontWeight;
using blocks_versions::on_page;

namespace {

// One downward arrow serves both states; open turns it by half a turn so that it points up.
Element chevron(bool open, float alpha) {
    auto icon = ui::icon("icons/glass/arrow-down-01.svg").size(16).flex_shrink_0().text_color(glass_ui::ink(alpha));
    return open ? std::move(icon).rotate_180() : std::move(icon);
}

}  // namespace

// The dot is 5 px high with a 9 px top margin, so it covers pixels 9 to 14 of the first 21 px text
// line. It stays beside that first line when a long change wraps.
Element change_row(std::string const& change) {
    return div().flex_row().gap(10)
        .child(div().w(5).h(5).mt(9).rounded(3).flex_shrink_0().bg(glass_ui::ink(0.4f)))
        .child(glass_ui::text(change, 14, FontWeight::Normal, 0.8f).line_height(ui::line_px(21)).shrink().min_w(0));
}

// The title is left to the caller because a lone section needs no heading of its own.
Element notes_section(home::NotesSection const& section, bool show_title) {
    auto column = div().flex_col();
    if (show_title) column = std::move(column).child(glass_ui::text(section.title, 13, FontWeight::Medium, 0.55f));
    auto changes = div().flex_col().gap(6).mt(6);
    for (auto const& change : section.changes) changes = std::move(changes).child(change_row(change));
    return std::move(column).child(std::move(changes));
}

// Gives nothing when the summary holds no content, so the caller can leave the whole block out.
// Otherwise the block is the header alone while closed, and the header with either the players'
// changes or a count while open.
std::optional<Element> whats_new(VersionsView const& view, ReleaseRecord const& release, bool open_by_default) {
    auto const& page = view.page;
    auto kept = home::kept_release_notes_summary(release.notes);
    // The summary is a reference into what kept holds, so kept has to stay alive for the rest of
    // the function.
    auto const& summary = *kept;
    if (std::holds_alternative<std::monostate>(summary)) return std::nullopt;
    auto const& tag = release.tag;
    bool open = home_state::whats_new_is_open(page, tag, open_by_default);
    std::optional<std::string> newest;
    // front() on an empty list is undefined, hence the check. The tag is copied because the click
    // handler passes it on later, when the list may have changed.
    if (!view.shared.releases.empty()) newest = view.shared.releases.front().tag;
    auto header = div().id("whats-new-" + tag).relative().flex_row().items_center().gap(8).cursor_pointer()
                      .on_click(on_page(view.links.rows, [newest, tag](home_state::VersionsPage& page) {
                          home::toggle_whats_new(page, newest, tag);
                      }))
                      .child(glass_ui::text(std::string(i18n::tr("What's new")), 14, FontWeight::Medium, 0.7f))
                      .child(chevron(open, 0.6f));
    auto block = div().id("notes-block-" + tag).relative().flex_col().gap(12).child(std::move(header));
    // While closed the body is not built at all.
    if (!open) return block;
    auto content = div().id("whats-new-body-" + tag).flex_col().gap(14).max_w(640);
    // Changes written for players replace the count and the technical part entirely, which is why
    // this branch returns early.
    if (auto const* players = std::get_if<home::ForPlayers>(&summary)) {
        auto column = div().flex_col().gap(6);
        for (auto const& change : players->changes) column = std::move(column).child(change_row(change));
        return std::move(block).child(std::move(content).child(std::move(column)));
    }
    // The empty and the players' alternatives have returned by now. std::get throws if the summary
    // holds anything but the sections, so a new alternative needs its own branch above.
    auto const& sections = std::get<std::vector<home::NotesSection>>(summary);
    std::size_t count = 0;
    // The count covers the changes of all sections together: sections with 3 and 4 changes read "7
    // changes".
    for (auto const& section : sections) count += section.changes.size();
    // The singular is a translated sentence of its own, since putting 1 into the plural one would
    // read wrongly.
    auto count_text = count == 1 ? std::string(i18n::tr("Fixes and improvements to the game and mods: 1 change."))
                                 : i18n::tr_with("Fixes and improvements to the game and mods: {count} changes.",
                                                 {{"count", std::to_string(count)}});
    bool technical = page.technical_open.contains(tag);
    content = std::move(content)
                  .child(glass_ui::text(count_text, 14, FontWeight::Normal, 0.8f).line_height(ui::line_px(21)))
                  .child(div().id("technical-" + tag).relative().flex_row().items_center().gap(8).cursor_pointer()
                             .on_click(on_page(view.links.rows, [tag](home_state::VersionsPage& versions) {
                                 home_state::toggle_technical_details(versions, tag);
                             }))
                             .child(glass_ui::text(std::string(i18n::tr("Technical details")), 13, FontWeight::Medium, 0.55f))
                             .child(chevron(technical, 0.6f)));
    if (technical) {
        auto column = div().flex_col().gap(14);
        // Headings appear from two sections on.
        for (auto const& section : sections) column = std::move(column).child(notes_section(section, sections.size() > 1));
        content = std::move(content).child(std::move(column));
    }
    return std::move(block).child(std::move(content));
}

// Its open state is kept per tag in patch_notes_open, apart from the state of What's new, so the
// two open and close independently.
Element patch_notes(VersionsView const& view, ReleaseRecord const& release) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    auto const& tag = release.tag;
    bool open = page.patch_notes_open.contains(tag);
    auto header = div().id("notes-" + tag).relative().flex_row().items_center().gap(8).cursor_pointer()
                      .on_click(on_page(view.links.rows, [tag](home_state::VersionsPage& versions) {
                          home_state::toggle_patch_notes(versions, tag);
                      }));
    auto block = div().flex_col().gap(12)
                     .child(widgets::disclosure(std::move(header), std::string(i18n::tr("Patch notes")), open, palette));
    // Returning here keeps closed notes from being parsed, as the cache is asked further down.
    if (!open) return block;
    auto body = div().id("notes-body-" + tag).flex_col().max_w(640);
    // Notes made up of white space alone count as empty and get the placeholder sentence instead
    // of a blank body.
    if (base::trim_white_space(release.notes).empty()) {
        body = std::move(body).child(widgets::type_text("ui").text_color(palette.text_muted.rgba())
                                         .child(ui::text(std::string(i18n::tr("No notes for this version.")))));
    } else {
        // Long notes build only the blocks near the view, and keep their measured
        // heights with the parsed blocks for the next time they open.
        auto [parsed, list] = page.release_notes_cache.get(tag, release.notes);
        // The list is tied to the page's own content_scroll, as the notes scroll with the page and
        // not in a box of their own.
        body = std::move(body).child(markdown::list_view(std::move(parsed), list, view.nav.content_scroll, palette));
    }
    return std::move(block).child(std::move(body));
}

}  // namespace varneth::glass_versions
