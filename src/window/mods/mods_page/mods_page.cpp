/*
 * Builds the element tree of the mods page from the state it is handed, in one of two looks chosen
 * by the palette's `glass` flag. Both looks take the same path: header with kind tabs, then an
 * open project if there is one, which ends the build early, otherwise toolbar, results and the
 * sections around them. Nothing here writes state while building; handlers do so later through the
 * shared `Link`, and the next build shows the result. The exception is the wide glass layout,
 * where layout callbacks write measurements into a shared `PaneLayout` cell that the following
 * frame reads to place the detail pane.
 */
#include "window/mods/mods_page/mods_page.hpp"

#include <fmt/core.h>

#include "content/mod_browser/sources/sources.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/widgets/look_controls.hpp"
#include "window/kit/widgets/sideways_strip.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/mods/mods_page/pieces.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::mods_page {

using detail::act;
using detail::Propagation;
using detail::tr;
using mod_browser::sources::ProjectKind;
using mod_browser::sources::SourceNumber;
using mods_state::Support;
using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

std::string subtitle(std::string const& instance) {
    return i18n::tr_with("Everything you install goes into {instance}. Pick another instance on the left to fill that one.",
                         {{"instance", instance}});
}

// Makes one tab per entry of `k_mods_kind_choices`, the table the blocks look also uses, so both
// looks offer the same kinds in the same order. The position of the chosen tab is passed to the
// strip separately from each tab's own `chosen` flag.
Element glass_kind_tabs(ModsReads const& reads, Link const& link) {
    std::vector<Element> tabs;
    // Stays 0 when no entry matches the page's kind: the strip is then told the first tab, though
    // no tab is drawn as chosen.
    std::size_t selected = 0;
    for (std::size_t i = 0; i < std::size(blocks::k_mods_kind_choices); ++i) {
        auto const& tab = blocks::k_mods_kind_choices[i];
        // The table stores kinds as plain numbers, so its values must stay equal to those of
        // `ProjectKind`.
        auto kind = static_cast<ProjectKind>(tab.value);
        bool chosen = reads.mods.kind == kind;
        if (chosen) selected = i;
        // The id takes the untranslated label and only the shown text goes through `tr`, so ids
        // such as "mods-tab-Data packs" hold in every language. The handler copies `kind` because
        // it runs after this function has returned.
        tabs.push_back(glass_ui::tab("mods-tab-" + std::string(tab.label), chosen, reads.shared.palette, 32)
                           .flex_grow_0().flex_shrink_0().gap(6).text_size(13)
                           .child(ui::text(tr(tab.label)))
                           .on_click(act(link, [kind](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { return mods_state::select_mods_kind(m, l.window.context(), kind); }); })));
    }
    return div().id("mods-kinds").flex_shrink_0().child(
        glass_ui::tabs("mods-kinds", selected, div().flex_row().flex_grow_0().flex_shrink_0().items_center().gap(4),
                       std::move(tabs), 32, 0)
            .flex_grow_0().flex_shrink_0());
}

// The result list's top within the scrolled content and its height, written into the
// pane's layout cell as the list is laid out; a change asks for the frame that uses it.
Element list_bounds_probe(Element list, std::shared_ptr<mods_state::PaneLayout> cell, ui::ScrollHandle scroll) {
    return std::move(list).on_layout([cell = std::move(cell), scroll](ui::Bounds bounds, ui::Window& w) {
        // Taking off the viewport's origin and the scroll offset gives a position that stays put
        // while the page scrolls. With the viewport at 60 and an offset of -200, a list laid out
        // at 160 gives 160 - 60 + 200 = 300, the same as unscrolled at 360.
        float top = bounds.origin.y - scroll.bounds().origin.y - scroll.offset().y;
        // Without this return each layout would ask for another frame, without end. `measured` is
        // part of the test so that a first layout counts even when its numbers equal the cell's
        // starting values.
        if (cell->measured && cell->list_top == top && cell->list_height == bounds.size.height) return;
        cell->list_top = top;
        cell->list_height = bounds.size.height;
        cell->measured = true;
        w.refresh();
    });
}

// The pane's own height, written into the same cell.
Element pane_height_probe(Element pane, std::shared_ptr<mods_state::PaneLayout> cell) {
    return std::move(pane).on_layout([cell = std::move(cell)](ui::Bounds bounds, ui::Window& w) {
        // The same stop against endless frames. No `measured` flag is needed here: a first height
        // equal to the stored one leaves nothing to correct.
        if (cell->pane_height == bounds.size.height) return;
        cell->pane_height = bounds.size.height;
        w.refresh();
    });
}

// The caller picks the padding: 8 for the result list, whose rows bring their own, and 20 for the
// other sections.
Element glass_panel(Element content, float padding) {
    return scenery::glass::panel(20).relative().flex_col().p(padding).child(std::move(content));
}

}  // namespace

// Takes the list by value and gives it back, either untouched or with a foot row added, so callers
// must go on with the returned element.
Element more_results_button(ModsReads const& reads, Link const& link, Element list) {
    auto const& mods = reads.mods;
    if (!mods.next_offset) return list;
    auto const& metrics = reads.shared.palette.metrics();
    auto button = widgets::quiet_action("mods-more", tr("More"), reads.shared.palette);
    // During a search the button stays in place, dimmed and without a handler, so the list's foot
    // doesn't jump.
    if (mods.loading) {
        button = std::move(button).opacity(metrics.disabled_opacity).cursor(ui::Cursor::Arrow);
    } else {
        button = std::move(button).on_click(act(link, [](ModsLink const& l) {
            auto context = l.window.context();
            l.change([&](mods_state::ModsPageState& m) {
                // Asked again at the press, because the button belongs to a frame drawn earlier: a
                // search may have started since, or the last page may have arrived.
                if (m.loading || !m.next_offset) return;
                // Starting at `next_offset` and keeping the rows appends the next page. With 20 of
                // 25 results listed the search starts at 20; the answer brings 5 more and leaves
                // `next_offset` empty, and the button goes.
                mods_state::refresh_mods_results(m, context, m.next_offset, mods_state::KeepRows::Yes);
            });
        }));
    }
    return std::move(list).child(
        div().flex_row().p(metrics.list_foot_inset).mt(metrics.list_foot_gap).child(std::move(button)));
}

// Describes the result that `shown_in_view` picks for `listed`, with one action that fits its
// state. The pane carries no width of its own; the caller sizes and places it.
std::optional<Element> mod_detail_pane(ModsReads const& reads, Link const& link, std::string const& instance,
                                       std::vector<std::size_t> const& listed) {
    auto const& mods = reads.mods;
    auto shown = mods_state::shown_in_view(mods, listed);
    if (!shown) return std::nullopt;
    // The handlers below capture `r` by value, as a full copy of the project, since the results
    // may have been replaced by the time of a press.
    auto const& r = *shown;
    auto check = mods_state::install_check(mods, r);
    auto const* installed = mods_state::installed_entry_of(mods, r);
    bool checking = mods_state::needs_jar_check(mods, r);
    auto const& palette = reads.shared.palette;
    // Any verdict other than Works or Partly, Blocked included, gets the muted ink rather than a
    // warning colour.
    auto status_colour = check.support == Support::Works    ? palette.success.rgba()
                         : check.support == Support::Partly ? palette.warning.rgba()
                                                            : glass_ui::ink(0.55f);
    // Only the parts that are known are collected, so a missing author or licence leaves no stray
    // separator. All three present read "by someone · from Modrinth · MIT".
    std::vector<std::string> meta;
    if (!r.author.empty()) meta.push_back(i18n::tr_with("by {author}", {{"author", r.author}}));
    if (auto source = mods_state::source_display_name(r.source, r.id)) {
        meta.push_back(i18n::tr_with("from {source}", {{"source", std::string(*source)}}));
    }
    if (!r.license.empty()) meta.push_back(r.license);
    std::string meta_line;
    for (auto const& part : meta) meta_line += (meta_line.empty() ? "" : " · ") + part;

    // The order of the branches matters. An installed item can be removed whatever its verdict, a
    // running install or jar check comes before the verdict is acted on, and only what remains is
    // offered for install.
    Element action;
    if (installed) {
        // The handler keeps this key instead of the pointer to the entry, which belongs to the
        // page's state and may not outlast a reread. The state holds a single armed key, so arming
        // another item disarms this one.
        auto key = mods_state::removal_key(*installed);
        bool armed = mods.armed_removal == key;
        // The first press arms the removal and changes the label to "Remove for good"; the press
        // after that, with the key still armed, removes the item.
        action = glass_ui::soft_button("mods-detail-remove-" + r.id, std::nullopt,
                                       armed ? tr("Remove for good")
                                             : i18n::tr_with("Remove from {instance}", {{"instance", instance}}),
                                       44, palette)
                     .text_color(armed ? glass_ui::danger_ink() : glass_ui::ink(1))
                     .on_click(act(link, [key](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { return mods_state::confirm_remove(m, l.window.context(), key); }); }));
    } else if (mods.installing_id == r.id || checking) {
        // No click handler is attached, so the button only reports. When the item is both being
        // installed and checked, "Checking…" is the text shown.
        action = glass_ui::soft_button("mods-detail-wait", std::nullopt,
                                       tr(checking ? "Checking…" : "Installing…"), 44, palette).opacity(0.6f);
    } else if (check.support == Support::Blocked) {
        action = glass_ui::soft_button("mods-detail-cannot", std::nullopt, tr("Doesn't run"), 44, palette).opacity(0.5f);
    } else {
        // A modpack becomes an instance of its own, so its label doesn't name the selected
        // instance.
        auto label = r.kind == ProjectKind::Modpack ? tr("Import as an instance")
                                                    : i18n::tr_with("Install in {instance}", {{"instance", instance}});
        action = widgets::button("mods-detail-install-" + r.id, label, widgets::ButtonKind::Primary, palette).h(44);
        // Here `installing_id` can only stand for something else, another item or "all" during
        // Update all. One job runs at a time, so the button stays readable but has no handler
        // until that job ends.
        if (mods.installing_id || mods.removing) {
            action = std::move(action).opacity(0.5f).cursor(ui::Cursor::Arrow);
        } else {
            // Goes through the window instead of `change`, because a native mod has to wait for
            // the native-code permission before its install may start.
            action = std::move(action).on_click(act(link, [r](ModsLink const& l) { l.window.install_item(r); }));
        }
    }
    // A result without a rating still gets an empty element with the 8 px margin, so the
    // description keeps a steady distance from the line above.
    auto column = div().id("mods-detail-body").flex_col()
                      .child(div().flex_row().items_center().gap(12)
                                 .child(detail::project_icon(reads, r, 64))
                                 .child(div().font_family("Bricolage Grotesque Display").text_size(24).line_height(ui::line_px(30))
                                            .font_weight(FontWeight::Semibold)
                                            .child(ui::text(r.title).id("mods-detail-title"))))
                      .child(glass_ui::text(meta_line, 13, FontWeight::Normal, 0.55f).id("mods-detail-meta").mt(4))
                      .child(detail::rating_line(reads, r).value_or(div()).mt(8))
                      .child(glass_ui::text(r.description, 14, FontWeight::Normal, 0.75f).line_height(ui::line_px(22.4f)).mt(16));
    auto notes = mods.registry_notes.find(r.id);
    // The source is compared first because the notes are keyed by the registry's ids, and a
    // project from another source could carry the same id. The iterator may be read only where
    // `has_notes` holds.
    bool has_notes = r.source == SourceNumber::Varneth && notes != mods.registry_notes.end() && !notes->second.empty();
    if (has_notes) {
        std::string joined;
        for (auto const& note : notes->second) joined += (joined.empty() ? "" : " · ") + note;
        column = std::move(column).child(glass_ui::text(joined, 13, FontWeight::Normal, 0.55f).line_height(ui::line_px(20)).mt(16));
    }
    column = std::move(column)
                 .child(div().id("mods-detail-support").mt(16).text_size(14).font_weight(FontWeight::Medium).text_color(status_colour)
                            .child(ui::text(i18n::tr_with("{support} in Varneth",
                                                          {{"support", tr(mods_state::support_word(check.support))}}))
                                       .id("text")));
    if (!check.text.empty()) {
        column = std::move(column).child(glass_ui::text(check.text, 13, FontWeight::Normal, 0.55f).id("mods-detail-remark").mt(4));
    }
    // `action` is moved into the column here and is spent afterwards. The link to the mod page is
    // added without a condition, so a result that can't be installed can still be read about.
    column = std::move(column)
                 .child(glass_ui::text(i18n::tr_with("{count} downloads", {{"count", mods_state::group_digits(r.downloads)}}),
                                       13, FontWeight::Normal, 0.55f).mt(16))
                 .child(div().flex_col().mt(24).child(std::move(action)))
                 .child(div().flex_row().mt(12).child(
                     glass_ui::text_link("mods-detail-page-" + r.id, tr("Open mod page"))
                         .on_click(act(link, [r](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { return mods_state::load_project_page(m, l.window.context(), r); }); }))));
    if (has_notes) {
        // The notes name what the registry's rules keep a mod from doing; the rules
        // themselves are on the maker's site.
        column = std::move(column).child(div().flex_row().mt(4).child(
            glass_ui::text_link("mods-detail-policy", tr("Varneth's mod policy"))
                .on_click(act(link, [](ModsLink const& l) {
                    auto opened = desktop::open_link(mod_browser::sources::mod_policy_url());
                    // A link that opened clears whatever message the page was showing; one that
                    // didn't puts its reason there instead.
                    if (opened) {
                        l.change([&](mods_state::ModsPageState& m) { m.page_message.reset(); });
                    } else {
                        l.change([&](mods_state::ModsPageState& m) {
                            m.page_message = glass_toast::opening_failure_text(opened.error());
                        });
                    }
                }))));
    }
    return blocks::panel(palette, palette.metrics().pane_radius).id("mods-detail").relative().flex_col().p(24).child(std::move(column).relative());
}

// ---- Glass ---------------------------------------------------------------------------------

Element mods_page_glass(ModsReads const& reads, Link const& link, ui::Window& window,
                        NativeParts const& native) {
    auto const& mods = reads.mods;
    // Decides both the header and the body. At a width of 1199 the tabs go into a strip under the
    // title and the pane under the list; at 1200 the tabs share the title's row and the pane
    // stands beside the list.
    bool wide = detail::wide_window(window);
    auto instance = reads.instance;
    auto header = glass_ui::page_header(tr("Mods"), subtitle(instance));
    auto tabs = glass_kind_tabs(reads, link);
    Element top;
    if (wide) {
        // `min_w(0)` lets the title and its long subtitle shrink below their natural width, so the
        // tabs keep theirs.
        top = div().id("mods-header").flex_row().items_center().justify_between().gap(20).w_full()
                  .child(std::move(header).min_w(0)).child(std::move(tabs).flex_shrink_0());
    } else {
        // The strip's scroll handle is kept in the window's navigation, outside this tree, so the
        // position survives the page being built again.
        top = div().id("mods-header").flex_col().gap(16).w_full().child(std::move(header))
                  .child(widgets::sideways_strip("mods-kind-strip",
                                                 div().id("mods-kind-tabs").flex_row().w_full().child(std::move(tabs).flex_shrink_0()),
                                                 reads.nav.mods_kinds_scroll, reads.shared.palette)
                             .w_full());
    }
    auto page = div().id("mods-page").flex_col().gap(16).w_full().min_w(0).child(std::move(top));
    // An open project takes the place of everything below the header. The progress row is added
    // here as well, because the return skips the extras section that otherwise shows it.
    if (auto project = mod_project_page(reads, link)) {
        page = std::move(page).child(glass_panel(std::move(*project), 20));
        if (auto progress = detail::install_progress_row(reads)) page = std::move(page).child(std::move(*progress));
        return page;
    }

    // The "Show everything" switch shares this row, so in this look it is built only when there is
    // a sources button to stand beside.
    if (auto sources = detail::mods_sources_button(reads, link)) {
        auto row = div().id("mods-sources-row").flex_row().items_center().gap(12).child(std::move(*sources));
        if (auto everything = detail::show_everything_switch(reads, link)) row = std::move(row).child(std::move(*everything));
        page = std::move(page).child(std::move(row));
    }
    // The search bar takes the spare width but never less than 220 px; when that no longer fits,
    // the controls after it wrap to the next line.
    page = std::move(page).child(div().id("mods-toolbar").flex_row().flex_wrap().gap(8).w_full()
                                     .child(div().flex_1().min_w(220).child(detail::mods_search_bar(reads, link, window)))
                                     .child(detail::sort_control(reads, link))
                                     .child(detail::mods_filters(reads, link)));
    if (auto panel = detail::mods_filter_panel(reads, link)) page = std::move(page).child(std::move(*panel));
    if (auto picker = detail::install_target_picker(reads, link, instance)) page = std::move(page).child(std::move(*picker));
    if (auto message = detail::page_message(reads)) page = std::move(page).child(std::move(*message));
    // Concerns Varneth's own mods only. `target` is set while a Java instance is selected, whose
    // mods come from elsewhere, so the count would mean nothing there.
    if (!mods.target && mods.kind == ProjectKind::Mod && mods.hidden_earlier > 0) {
        page = std::move(page).child(
            div().id("mods-hidden-earlier").flex_row().items_center().gap(8)
                .child(ui::icon("icons/glass/information-circle.svg").size(14).flex_shrink_0().text_color(glass_ui::ink(0.55f)))
                .child(glass_ui::text(i18n::tr_with("{count} more mods made for Varneth's earlier mod system are hidden "
                                                    "until their authors update them.",
                                                    {{"count", std::to_string(mods.hidden_earlier)}}),
                                      13, FontWeight::Normal, 0.55f)));
    }

    // The list and the detail pane must be given the same selection, or the pane could describe a
    // result that isn't among the rows.
    auto const& listed = mods_state::listed_in_view(reads.mods);
    // The rows carry their own padding and hover plates, so the list sits closer to its edge than a card.
    auto results = glass_panel(detail::results_body(reads, link, listed), 8).id("mods-results");
    auto pane = mod_detail_pane(reads, link, instance, listed);
    Element body;
    if (wide) {
        // The pane follows the page down the list: one frame's measurements place it in
        // the next, and a change of them asks for that frame.
        auto cell = mods.pane_layout;
        auto scroll = reads.nav.content_scroll;
        results = list_bounds_probe(std::move(results), cell, scroll);
        // `items_start` keeps the list at its own height. Stretched to the row, it would grow with
        // the pane and the pane's margin, and the height the probe measures would feed back into
        // that margin.
        body = div().id("mods-body").flex_row().items_start().gap(10).w_full()
                   .child(std::move(results).flex_1().min_w(0));
        if (pane) {
            // Computed before this frame is laid out, from what the cell held until now. After a
            // resize the margin is therefore one frame behind, until the probes store the new
            // sizes and ask for a redraw.
            float top = mods_state::sticky_pane_top(*cell, scroll.offset().y);
            body = std::move(body).child(pane_height_probe(std::move(*pane).w(360).flex_shrink_0().mt(top), cell));
        }
    } else {
        // Stacked, the pane simply follows the list, so neither probe is attached and the cell is
        // left alone.
        body = div().id("mods-body").flex_col().gap(10).w_full().child(std::move(results));
        if (pane) body = std::move(body).child(std::move(*pane).w_full());
    }
    page = std::move(page).child(std::move(body));

    // What follows the results: the running job, the player's packs, the GitHub section and the
    // installed items, each only where it applies. The blocks look puts these same parts above its
    // results.
    auto extras = div().id("mods-extras").flex_col().gap(10).w_full();
    if (auto progress = detail::install_progress_row(reads)) extras = std::move(extras).child(std::move(*progress));
    if (mods.kind == ProjectKind::Modpack) extras = std::move(extras).child(glass_panel(detail::modpacks_page(reads, link), 20));
    // `native.github()` is called inside the condition so that the section is built only when it
    // is shown: on the mods tab, with no Java instance as the target.
    if (mods.kind == ProjectKind::Mod && !mods.target) {
        extras = std::move(extras).child(
            glass_panel(div().id("mods-github").child(native.github()), 20));
    }
    if (auto installed = detail::installed_section(reads, link, instance, native)) {
        extras = std::move(extras).child(glass_panel(std::move(*installed), 20));
    }
    return std::move(page).child(std::move(extras));
}

// ---- Blocks --------------------------------------------------------------------------------

Element blocks_mods_frame(Element header_group, Element body) {
    // The body's column direction is set here, which is why `mods_page_blocks` can hand over a
    // body that has a gap but no direction.
    return div().id("mods-page").flex_col().gap(32).w_full().min_w(0).child(std::move(header_group))
        .child(std::move(body).flex_col());
}

namespace {

// The blocks look sorts only a Modrinth search, from the filter row; the registry's
// results come in its own order, with no sort control.
bool shows_sort(mods_state::ModsPageState const& mods) {
    // Asks for the effective source, not the stored `source`, because the target can override the
    // choice: with a Java instance selected, mods are searched on Modrinth and shaders in
    // Varneth's registry.
    return mods_state::effective_source(mods) != SourceNumber::Varneth;
}

// The toolbar column: the search row, the sources choice, the filter row with the
// filter panel and the open project under it, and the install target.
Element blocks_toolbar(ModsReads const& reads, Link const& link, ui::Window& window, std::string const& instance,
                       std::optional<Element> project_page) {
    auto const& mods = reads.mods;
    auto search = div().id("mods-search-row").flex_row().flex_wrap().items_center().gap(12)
                      .child(detail::mods_search_bar(reads, link, window));
    // In this look the switch belongs to the search row and doesn't depend on the sources button.
    if (auto everything = detail::show_everything_switch(reads, link)) search = std::move(search).child(std::move(*everything));
    auto toolbar = div().id("mods-toolbar").flex_col().gap(12).child(std::move(search));
    if (auto sources = detail::mods_sources_button(reads, link)) {
        // The extra flex row lets the button keep its natural width; as a direct child of the
        // column it would be stretched across it.
        toolbar = std::move(toolbar).child(div().flex().child(std::move(*sources)));
    }
    auto filters = div().id("mods-filter-row").flex_row().flex_wrap().items_center().gap(12);
    if (shows_sort(mods)) filters = std::move(filters).child(detail::sort_control(reads, link));
    filters = std::move(filters).child(detail::mods_filters(reads, link));
    auto project = div().flex_col().gap(12).child(std::move(filters));
    if (auto panel = detail::mods_filter_panel(reads, link)) project = std::move(project).child(std::move(*panel));
    // Filled only when a project is open. Standing in the filters' own column, the project keeps
    // the toolbar usable above it, while the caller leaves out the results.
    if (project_page) project = std::move(project).child(std::move(*project_page));
    toolbar = std::move(toolbar).child(std::move(project));
    if (auto picker = detail::install_target_picker(reads, link, instance)) toolbar = std::move(toolbar).child(std::move(*picker));
    return toolbar;
}

}  // namespace

// Collects nearly the whole page in one panel, where the order of the `child` calls is the order
// on screen. An open project returns early with just the progress row and the toolbar that
// contains it; otherwise packs, toolbar, GitHub section, message, installed items and results
// follow.
Element mods_page_blocks(ModsReads const& reads, Link const& link, ui::Window& window,
                         NativeParts const& native) {
    auto const& mods = reads.mods;
    auto const& palette = reads.shared.palette;
    auto instance = reads.instance;
    // The control deals in plain numbers, so the kind is cast on the way in and back in the
    // callback. The callback copies the shared `link`, which keeps it alive beyond this build, and
    // asks for a frame itself after the change.
    auto kinds = blocks::segmented(blocks::k_mods_kind_prefix, blocks::k_mods_kind_choices, static_cast<std::uint8_t>(mods.kind),
                                   palette, [link](std::uint8_t value, ui::Window& w) {
                                       auto context = link->window.context();
                                       link->change([&](mods_state::ModsPageState& m) {
                                           mods_state::select_mods_kind(m, context, static_cast<ProjectKind>(value));
                                       });
                                       w.refresh();
                                   });
    auto header = div().flex_col().gap(16).w_full()
                      .child(widgets::page_header(i18n::tr_key("Mods"),
                                                  i18n::tr_key("Browse the Varneth Registry and find resource, shader and data "
                                                               "packs on Modrinth."),
                                                  palette))
                      // The chosen tab stands 2 px lower than its row, as a folder tab over a
                      // panel: the row that scrolls keeps room for it.
                      .child(widgets::sideways_strip("mods-kind-strip",
                                                     div().id("mods-kind-tabs").flex_row().w_full().pb(2).child(std::move(kinds).flex_shrink_0()),
                                                     reads.nav.mods_kinds_scroll, palette)
                                 .w_full());

    // The one panel under the kinds holds the whole page: the running job first, then
    // the browse. An open project stands under the filters in place of the results.
    auto panel = blocks::panel(palette).id("mods-panel").relative().flex_col().gap(24).p(20).w_full();
    // Added before the check for an open project, so one call serves both paths.
    if (auto progress = detail::install_progress_row(reads)) panel = std::move(panel).child(std::move(*progress));
    if (auto project = mod_project_page(reads, link)) {
        panel = std::move(panel).child(blocks_toolbar(reads, link, window, instance, std::move(project)));
        return blocks_mods_frame(std::move(header), div().w_full().child(std::move(panel)));
    }
    // The packs brought to this computer come first; the search for more follows them.
    if (mods.kind == ProjectKind::Modpack) {
        panel = std::move(panel).child(detail::modpacks_page(reads, link))
                    .child(div().id("modpacks-divider").h(2).w_full().bg(palette.ink().with_alpha(0.08f)))
                    .child(widgets::section_heading(i18n::tr_key("Browse modpacks"), "search", palette).id("modpacks-browse"));
    }
    panel = std::move(panel).child(blocks_toolbar(reads, link, window, instance, std::nullopt));
    // The same condition as in the glass look: Varneth's own mods, with no Java instance as the
    // target.
    if (mods.kind == ProjectKind::Mod && !mods.target) {
        panel = std::move(panel).child(div().id("mods-github").relative().flex_col()
                                           .child(native.github()));
    }
    if (auto message = detail::page_message(reads)) panel = std::move(panel).child(std::move(*message));
    if (auto installed = detail::installed_section(reads, link, instance, native)) {
        panel = std::move(panel).child(div().id("mods-installed-block").relative().flex_col().child(std::move(*installed)));
    }
    auto const& listed = mods_state::listed_in_view(reads.mods);
    panel = std::move(panel).child(div().id("mods-results").relative().flex_col()
                                       .child(detail::results_body(reads, link, listed)));
    // The chosen result's pane stands apart, under the panel.
    auto body = div().gap(16).w_full().child(std::move(panel));
    if (auto pane = mod_detail_pane(reads, link, instance, listed)) body = std::move(body).child(std::move(*pane));
    return blocks_mods_frame(std::move(header), std::move(body));
}

// The look is chosen anew at each build and both read the same state, so a change of theme swaps
// the layout and keeps the kind, the results and the selection.
Element mods_page(ModsReads const& reads, Link const& link, ui::Window& window, NativeParts const& native) {
    return reads.shared.palette.glass ? mods_page_glass(reads, link, window, native)
                                  : mods_page_blocks(reads, link, window, native);
}

}  // namespace varneth::mods_page
