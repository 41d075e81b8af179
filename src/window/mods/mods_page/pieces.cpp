#include "window/mods/mods_page/pieces.hpp"

#include <fmt/core.h>
#include <fmt/format.h>

#include "game/instances/installed_pack.hpp"

#include <algorithm>
#include <utility>

#include "ui/virtual_list.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "content/native_mods/notices.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/line_edit/pointer_selection.hpp"
#include "window/kit/widgets/look_controls.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::mods_page::detail {

namespace {

using mod_browser::sources::ProjectKind;
using mod_browser::sources::SourceNumber;
using mod_browser::sources::SourceProject;
using mods_state::ModsPageState;
using mods_state::Support;
using ui::div;
using ui::Element;
using ui::FontWeight;

using widgets::words;

ui::Rgba verdict_colour(ModsReads const& reads, Support support) {
    auto const& palette = reads.shared.palette;
    switch (support) {
        case Support::Works: return palette.success.rgba();
        case Support::Partly: return palette.warning.rgba();
        case Support::Blocked: return palette.disabled_ink.rgba();
    }
    return palette.ink_muted().rgba();
}

std::string_view kind_name(ProjectKind kind) {
    switch (kind) {
        case ProjectKind::ResourcePack: return i18n::tr_key("Resource pack");
        case ProjectKind::Modpack: return i18n::tr_key("Modpack");
        case ProjectKind::Mod: return i18n::tr_key("Mod");
        case ProjectKind::Shader: return i18n::tr_key("Shader pack");
        case ProjectKind::DataPack: return i18n::tr_key("Data pack");
    }
    return "";
}

// A disabled control: dimmed, the arrow cursor, no click.
Element disabled(Element control, float opacity) {
    return std::move(control).opacity(opacity).cursor(ui::Cursor::Arrow);
}

// The blocks look's status of a result row: "Installing", "Installed", "Checking", or
// its Install (Import for a modpack) button; nothing for what doesn't run.
Element blocks_install_control(ModsReads const& reads, Link const& link, SourceProject const& result,
                               Support support, bool installed, bool installing) {
    auto const& mods = reads.mods;
    auto const& palette = reads.shared.palette;
    auto status = [&](std::string_view label, ui::Rgba colour) {
        return div().id("mods-status-" + result.id).flex_shrink_0().text_size(14).text_color(colour)
            .child(ui::text(tr(label)).id("text"));
    };
    if (installing) return status("Installing", palette.accent.rgba());
    if (installed) return status("Installed", palette.ink_muted().rgba());
    if (mods_state::needs_jar_check(mods, result)) return status("Checking", palette.ink_muted().rgba());
    if (support == Support::Blocked) return div();
    auto button = widgets::button("mods-install-" + result.id, result.kind == ProjectKind::Modpack ? "Import" : "Install",
                                  widgets::ButtonKind::Secondary, palette);
    if (mods.installing_id || mods.removing) return disabled(std::move(button), 0.4f);
    return std::move(button).on_click(act(
        link, [result](ModsLink const& l) { l.window.install_item(result); }, Propagation::Stop));
}

// The glass row's install control, in the order the row names its states.
Element row_install_control(ModsReads const& reads, Link const& link, SourceProject const& result,
                            Support support) {
    auto const& mods = reads.mods;
    auto const& palette = reads.shared.palette;
    bool installed = mods_state::installed_entry_of(mods, result) != nullptr;
    bool installing = mods.installing_id == result.id;
    if (installed) {
        return div().id("mods-row-installed-" + result.id).flex_row().items_center().gap(6).px(8).flex_shrink_0()
            .child(div().w(7).h(7).rounded(4).bg(palette.success.rgba()))
            .child(div().id("label").text_size(13).font_weight(FontWeight::Medium).text_color(palette.success.rgba())
                       .child(ui::text(tr("Installed"))));
    }
    bool checking = mods_state::needs_jar_check(mods, result);
    if (checking || installing) {
        auto label = tr(checking ? "Checking…" : "Installing…");
        return disabled(glass_ui::soft_button("mods-row-wait-" + result.id, std::nullopt, label, 32, palette), 0.5f);
    }
    if (support == Support::Blocked) return div().w(20).flex_shrink_0();
    auto label = tr(result.kind == ProjectKind::Modpack ? "Import as an instance" : "Install");
    auto button = glass_ui::soft_button("mods-row-install-" + result.id, std::nullopt, label, 32, palette);
    if (mods.installing_id || mods.removing) return disabled(std::move(button), 0.5f);
    return std::move(button).on_click(act(
        link, [result](ModsLink const& l) { l.window.install_item(result); }, Propagation::Stop));
}

// The glass look's row of one result: the picture, the title with its author or kind,
// the description, the downloads or the verdict, and the install control.
Element mods_result_row_glass(ModsReads const& reads, Link const& link, SourceProject const& result) {
    auto const& mods = reads.mods;
    auto check = mods_state::install_check(mods, result);
    bool selected = mods.selected_id == result.id;
    std::string second = result.kind == ProjectKind::Mod || result.kind == ProjectKind::Shader
                             ? result.author
                             : tr(kind_name(result.kind));
    auto title = div().id("mods-open-" + result.id).flex_row().items_baseline().gap(8).min_w(0)
                     .child(words(reads.shared.palette, result.title, 14, FontWeight::Medium, 1).whitespace_nowrap().truncate())
                     .child(words(reads.shared.palette, second, 13, FontWeight::Normal, 0.5f).whitespace_nowrap().flex_shrink_0());
    auto text_column = div().flex_col().gap(2).flex_1().min_w(0)
                           .child(std::move(title))
                           .child(words(reads.shared.palette, result.description, 13, FontWeight::Normal, 0.6f)
                                      .whitespace_nowrap().truncate());
    Element status;
    if (result.source == SourceNumber::Varneth) {
        status = div().flex_row().items_center().gap(12);
        if (auto badge = detail::star_badge(reads, result)) {
            status = std::move(status).child(std::move(*badge));
        }
        status = std::move(status).child(words(reads.shared.palette, mods_state::short_count(result.downloads), 13, FontWeight::Normal, 0.5f));
    } else {
        status = div().id("verdict").text_size(13).font_weight(FontWeight::Medium)
                     .text_color(verdict_colour(reads, check.support))
                     .child(ui::text(tr(mods_state::support_word(check.support))));
    }
    auto id = result.id;
    return glass_ui::rail_item("mods-row-" + result.id, selected, reads.shared.palette, 12).py(10).px(12)
                   .on_click(act(link, [id](ModsLink const& l) {
                       l.change([&](mods_state::ModsPageState& m) {
                           m.selected_id = id;
                           m.armed_removal.reset();
                       });
                   }))
                   .child(detail::project_icon(reads, result, 40))
                   .child(std::move(text_column))
                   .child(std::move(status).flex_shrink_0())
                   .child(row_install_control(reads, link, result, check.support));
}

// The blocks look's row is a settings row: the picture and title open the project page,
// the description column says what it is and where it comes from, and the verdict
// group ends the row with its badge, the web page and the install control.
Element mods_result_row_blocks(ModsReads const& reads, Link const& link, SourceProject const& result) {
    auto const& mods = reads.mods;
    auto const& palette = reads.shared.palette;
    auto check = mods_state::install_check(mods, result);
    bool installed = mods_state::installed_entry_of(mods, result) != nullptr;
    bool installing = mods.installing_id == result.id;

    auto verdict = div().id("mods-verdict-" + result.id).flex_row().items_center().gap(8).flex_shrink_0()
                       .child(blocks::badge(tr(mods_state::support_word(check.support)), verdict_colour(reads, check.support),
                                            palette).id("verdict"));
    if (!result.page_url.empty()) {
        verdict = std::move(verdict).child(
            widgets::button("mods-page-" + result.id, "Page", widgets::ButtonKind::Ghost, palette)
                .on_click(act(link, [url = result.page_url](ModsLink const& l) {
                    auto opened = desktop::open_link(url);
                    if (opened) {
                        l.change([&](mods_state::ModsPageState& m) { m.page_message.reset(); });
                    } else {
                        l.change([&](mods_state::ModsPageState& m) {
                            m.page_message = glass_toast::opening_failure_text(opened.error());
                        });
                    }
                }, Propagation::Stop)));
    }
    verdict = std::move(verdict).child(blocks_install_control(reads, link, result, check.support, installed, installing));

    std::vector<std::string> meta;
    if (!result.author.empty()) meta.push_back(i18n::tr_with("by {author}", {{"author", result.author}}));
    meta.push_back(i18n::tr_with("{count} downloads", {{"count", mods_state::short_count(result.downloads)}}));
    if (auto source = mods_state::source_display_name(result.source, result.id)) {
        meta.push_back(i18n::tr_with("from {source}", {{"source", std::string(*source)}}));
    }
    if (!result.license.empty()) meta.push_back(result.license);
    auto soft = palette.ink_soft().rgba();
    auto description = div().flex_col().gap(2).min_w(0)
                           .child(div().id("mods-description").whitespace_nowrap().truncate()
                                      .child(ui::text(result.description).id("text")))
                           .child(div().id("mods-meta").whitespace_nowrap().truncate()
                                      .child(ui::text(fmt::format("{}", fmt::join(meta, " · "))).id("text")));
    if (result.source == SourceNumber::Varneth) {
        if (auto rating = detail::rating_line(reads, result)) description = std::move(description).child(std::move(*rating));
    }
    if (check.support != Support::Works && !check.text.empty()) {
        description = std::move(description).child(div().id("remark").text_color(soft).child(ui::text(check.text).id("text")));
    }
    auto notes = mods.registry_notes.find(result.id);
    if (result.source == SourceNumber::Varneth && notes != mods.registry_notes.end() && !notes->second.empty()) {
        description = std::move(description).child(div().id("mods-notes").text_color(soft).child(
            ui::text(fmt::format("{}", fmt::join(notes->second, " · "))).id("text")));
    }

    auto title = div().id("mods-open-" + result.id).flex_row().items_center().gap(12).min_w(0).cursor_pointer()
                     .child(detail::project_icon(reads, result, 56))
                     .child(div().id("mods-title").min_w(0).whitespace_nowrap().truncate().child(ui::text(result.title).id("text")))
                     .on_click(act(link, [result](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { return mods_state::load_project_page(m, l.window.context(), result); }); }, Propagation::Stop));
    return div().id("mods-row-" + result.id).flex_col()
        .child(widgets::setting_row(std::move(title), std::move(description), std::move(verdict), palette));
}

// "Try again" runs the failed query once more at its own offset; with no query ever run
// it does nothing.
Element mods_retry_panel(ModsReads const& reads, Link const& link) {
    return widgets::button("mods-retry", "Try again", widgets::ButtonKind::Secondary, reads.shared.palette)
        .on_click(act(link, [](ModsLink const& l) {
            auto context = l.window.context();
            l.change([&](mods_state::ModsPageState& m) {
                if (m.last_query) mods_state::refresh_mods_results(m, context, m.last_query->offset, mods_state::KeepRows::Yes);
            });
        }));
}

// What failed, in the reader's words; the failure's own text (a host, the transport's
// account) is the details under it.
std::string_view error_title(mods_state::ModsPageState const& mods) {
    return mods_state::effective_source(mods) == SourceNumber::Varneth ? i18n::tr_key("Couldn't load Varneth's mod list.")
                                                                       : i18n::tr_key("The search didn't go through.");
}

Element error_box(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    auto warning = reads.shared.palette.warning.rgba();
    auto title = error_title(mods);
    auto retry = mods_retry_panel(reads, link);
    auto details = widgets::button("mods-error-details", mods.error_details_open ? "Hide details" : "Details",
                                   widgets::ButtonKind::Ghost, reads.shared.palette)
                       .on_click(act(link, [](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { m.error_details_open = !m.error_details_open; }); }));
    auto column = div().flex_col().gap(8).flex_1().min_w(0)
                      .child(words(reads.shared.palette, tr(title), 14, FontWeight::Medium, 1).id("title"))
                      .child(div().flex_row().gap(8).child(std::move(retry)).child(std::move(details)));
    if (mods.error_details_open) {
        column = std::move(column).child(words(reads.shared.palette, *mods.error, 12.5f, FontWeight::Normal, 0.7f).id("mods-error-text"));
    }
    return div().id("mods-error").flex_row().items_start().gap(10).p(14).rounded(12).border(1).border_color(warning)
        .child(div().mt(6).w(7).h(7).rounded(4).bg(warning).flex_shrink_0())
        .child(std::move(column));
}

}  // namespace

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

std::string failure_sentence(std::string const& error, std::string_view sentence) {
    auto offline = widgets::offline_notice(error);
    return offline != error ? offline : tr(sentence);
}

bool wide_window(ui::Window& window) { return window.viewport().width >= 1200; }

std::function<void(ui::ClickEvent const&, ui::EventContext&)> act(Link const& link,
                                                                  std::function<void(ModsLink const&)> body,
                                                                  Propagation propagation) {
    return [link, body = std::move(body), propagation](ui::ClickEvent const&, ui::EventContext& context) {
        if (propagation == Propagation::Stop) context.stop_propagation();
        body(*link);
        context.window().refresh();
    };
}

// ---- Toolbar ----------------------------------------------------------------------------

namespace {

// Presses on the search field place the caret, extend with Shift, and pick the word or
// the whole text on a double or triple press.
Element search_field_pointer(Element field, Link const& link) {
    return line_edit::pointer_selection(std::move(field), [link]() -> line_edit::LineEdit* {
        auto query = link->mods.update([](mods_state::ModsPageState& m) { return &m.query; });
        return query ? *query : nullptr;
    });
}

// Keys on the focused search field: Enter searches, Escape lets go of the focus, and
// emptying the query on Modrinth searches at once; typing alone never searches.
std::optional<bool> search_key(ModsLink const& link, ui::KeyDownEvent const& key, ui::WindowOps& ops, ui::Window& window) {
    auto page = link.mods.upgrade();
    if (!page) return std::nullopt;
    auto const& mods = page->read();
    bool had_text = !mods_state::trimmed_query(mods).empty();
    auto outcome = page->update([&](mods_state::ModsPageState& m) { return m.query.handle_key(key, ops); });
    switch (outcome) {
        case line_edit::KeyOutcome::Submit: {
            auto context = link.window.context();
            page->update([&](mods_state::ModsPageState& m) {
                mods_state::refresh_mods_results(m, context, std::nullopt, mods_state::KeepRows::No);
            });
            return true;
        }
        case line_edit::KeyOutcome::Cancel:
            window.focus(link.root_focus);
            return true;
        case line_edit::KeyOutcome::Ignored: return false;
        case line_edit::KeyOutcome::Moved: return true;
        case line_edit::KeyOutcome::Edited:
            if (had_text && mods_state::trimmed_query(mods).empty() &&
                mods_state::effective_source(mods) == SourceNumber::Modrinth) {
                auto context = link.window.context();
                page->update([&](mods_state::ModsPageState& m) {
                    mods_state::refresh_mods_results(m, context, std::nullopt, mods_state::KeepRows::No);
                });
            }
            return true;
    }
    return false;
}

}  // namespace

Element project_icon(ModsReads const& reads, SourceProject const& project, float size) {
    std::shared_ptr<ui::ImageData const> picture;
    if (project.icon_url) picture = reads.picture(*project.icon_url, 128);
    bool shown = picture != nullptr;
    return div().id(shown ? "mods-icon-picture" : "mods-icon").flex_shrink_0().w(size).h(size)
        .rounded(size >= 56 ? 12 : 8).overflow_hidden()
        .child(blocks::icon_tile(std::move(picture), project.title, reads.shared.palette, size));
}

std::optional<Element> star_badge(ModsReads const& reads, SourceProject const& project) {
    if (project.source != SourceNumber::Varneth || project.stars == 0) return std::nullopt;
    auto const& palette = reads.shared.palette;
    return div().id("mods-stars").flex_row().items_center().gap(4).text_size(13).text_color(palette.ink_muted().rgba())
        .child(ui::icon("icons/glass/github.svg").w(12).h(12).flex_shrink_0().text_color(palette.ink_muted().rgba()))
        .child(blocks::icon("star", 12, palette.warning.rgba()))
        .child(ui::text(mods_state::short_count(project.stars)).id("text"));
}

std::optional<Element> rating_line(ModsReads const& reads, SourceProject const& project) {
    if (project.source != SourceNumber::Varneth) return std::nullopt;
    using State = mod_browser::sources::RatingLookup::State;
    auto const& palette = reads.shared.palette;
    auto badge = star_badge(reads, project);
    auto lookup = mod_browser::sources::rating_of(project.id);
    std::optional<Element> rating;
    if (lookup.state == State::Rated) {
        auto filled = mods_state::filled_stars(lookup.rating.average);
        auto stars = div().flex_row().items_center().gap(2);
        for (int i = 0; i < 5; ++i) {
            auto colour = i < filled ? palette.warning.rgba() : palette.ink_muted().rgba();
            auto star = blocks::icon("star", 12, colour).id("star-" + std::to_string(i) + (i < filled ? "-on" : "-off"));
            stars = std::move(stars).child(i < filled ? std::move(star) : std::move(star).opacity(0.6f));
        }
        auto words = fmt::format("{:.1f} ({})", lookup.rating.average, mods_state::short_count(lookup.rating.count));
        rating = div().flex_row().items_center().gap(4).child(std::move(stars))
                     .child(div().id("mods-rating-text").text_size(13).text_color(palette.ink_muted().rgba())
                                .child(ui::text(std::move(words)).id("text")));
    } else if (lookup.state == State::None && !badge) {
        rating = div().id("mods-rating-text").text_size(13).text_color(palette.ink_muted().rgba())
                     .child(ui::text(tr("No ratings yet")).id("text"));
    }
    if (!rating && !badge) return std::nullopt;
    auto line = div().id("mods-rating").flex_row().items_center().gap(8);
    if (rating) line = std::move(line).child(std::move(*rating));
    if (badge) line = std::move(line).child(std::move(*badge));
    return line;
}

Element mods_search_bar(ModsReads const& reads, Link const& link, ui::Window& window) {
    auto const& mods = reads.mods;
    auto const& palette = reads.shared.palette;
    bool focused = window.focused() == mods.query_focus;
    auto* ops = link->page.ops;
    auto row = div().id("mods-search").track_focus(mods.query_focus).flex_row().items_center().gap(10).overflow_hidden()
                   .cursor(ui::Cursor::IBeam)
                   .on_click([focus = mods.query_focus](ui::ClickEvent const&, ui::EventContext& context) {
                       context.window().focus(focus);
                   })
                   .on_key_down([link, ops](ui::KeyDownEvent const& key, ui::EventContext& context) {
                       ui::RecordingWindowOps fallback;
                       auto taken = search_key(*link, key, ops ? *ops : fallback, context.window());
                       if (!taken || !*taken) return;
                       context.stop_propagation();
                       context.window().refresh();
                   })
                   .on_text_input([link](ui::TextInputEvent const& typed, ui::EventContext& context) {
                       link->change([&](mods_state::ModsPageState& m) { m.query.handle_text(typed.text); });
                       context.stop_propagation();
                       context.window().refresh();
                   });
    row = widgets::search_box(std::move(row), focused, palette);
    // Only the glass field's placeholder counts the registry's mods; its words are the page state's.
    auto field = line_edit::field(mods.query, palette, focused, line_edit::SelectAllShown::No, line_edit::Secret::No,
                                  mods_state::search_placeholder(mods, palette.glass));
    return std::move(row).child(
        search_field_pointer(div().id("mods-search-field").flex_1().min_w(0).overflow_hidden().child(std::move(field)), link));
}

namespace {

// The open menu of offered orders, under the button: 48 px down in the glass look, 44 px
// in the blocks look.
Element mods_sort_menu(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    auto close = [link] { link->change([](mods_state::ModsPageState& m) { m.sort_open = false; }); };
    auto menu = widgets::keyboard_menu(blocks::panel(reads.shared.palette).id("mods-sort-menu").w(220).p(6).flex_col(), close)
                    .on_mouse_down_out([link](ui::MouseDownEvent const& press, ui::EventContext& context) {
                        link->change([&](mods_state::ModsPageState& m) {
                            m.sort_open = false;
                            m.sort_closed_at = press.position;
                        });
                        context.window().refresh();
                    });
    for (auto const& option : mods_state::sort_options(mods_state::effective_source(mods))) {
        auto code = option.code;
        auto id = "mods-sort-pick-" + std::string(option.label);
        bool chosen = mods.sort == code;
        menu = std::move(menu).child(widgets::menu_choice(id, tr(option.label), chosen, reads.shared.palette).on_click(act(link, [code](ModsLink const& l) {
            l.change([&](mods_state::ModsPageState& m) {
                m.sort_open = false;
                m.sort = code;
                mods_state::refresh_mods_results(m, l.window.context(), std::nullopt, mods_state::KeepRows::Yes);
            });
        })));
    }
    return ui::overlay(std::move(menu)).top(reads.shared.palette.metrics().dropdown_top).left(0);
}

}  // namespace

Element sort_control(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    auto label = i18n::tr_with("Sort by: {order}", {{"order", tr(mods_state::sort_label(mods))}});
    auto button = widgets::menu_button("mods-sort", std::move(label), mods.sort_open, reads.shared.palette)
                      .on_click([link](ui::ClickEvent const& click, ui::EventContext& context) {
                          link->change([&](mods_state::ModsPageState& m) {
                              auto closed_at = std::exchange(m.sort_closed_at, std::nullopt);
                              bool same_press = closed_at && click.click_count() == 1 &&
                                                closed_at->x == click.down.position.x &&
                                                closed_at->y == click.down.position.y;
                              if (!same_press) m.sort_open = !m.sort_open;
                          });
                          context.window().refresh();
                      });
    auto wrap = div().relative().flex_shrink_0().child(glass_ui::focus_ring(std::move(button), reads.shared.palette));
    if (mods.sort_open) wrap = std::move(wrap).child(mods_sort_menu(reads, link));
    return wrap;
}

Element mods_filters(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    auto count = mods_state::filter_count(mods.filters);
    auto toggle = act(link, [](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { return mods_state::toggle_mods_filters(m); }); });
    // The blocks button says the count in its label; the glass pill shows it in a badge before "Filters".
    if (!reads.shared.palette.glass) {
        auto label = count == 0 ? tr("Filters") : i18n::tr_with("Filters ({count})", {{"count", std::to_string(count)}});
        return widgets::button("mods-filters", label,
                               mods.filters_open ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Ghost,
                               reads.shared.palette)
            .on_click(std::move(toggle));
    }
    Element slot = div().w(20).h(20).flex().items_center().justify_center();
    if (count == 0) {
        slot = std::move(slot).child(ui::icon("icons/glass/sliders-horizontal.svg").size(16).text_color(glass_ui::ink(0.6f)));
    } else {
        slot = std::move(slot).id("mods-filters-count").rounded(10).bg(glass_ui::ink(0.12f)).text_size(12)
                   .font_weight(FontWeight::Medium).child(ui::text(std::to_string(count)));
    }
    return widgets::toolbar_pill("mods-filters", mods.filters_open, reads.shared.palette).child(std::move(slot)).child(ui::text(tr("Filters")))
        .on_click(std::move(toggle));
}

std::optional<Element> show_everything_switch(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    if (mods.target || mods.source != SourceNumber::Modrinth ||
        (mods.kind != ProjectKind::ResourcePack && mods.kind != ProjectKind::DataPack)) {
        return std::nullopt;
    }
    return div().id("mods-everything").flex_row().items_center().gap(reads.shared.palette.metrics().check_gap).cursor_pointer()
        .hover([fill = reads.shared.palette.hover_fill().rgba()](ui::Style& s) { s.background = fill; })
        .on_click(act(link, [](ModsLink const& l) {
            auto context = l.window.context();
            l.change([&](mods_state::ModsPageState& m) {
                m.show_everything = !m.show_everything;
                if (!m.show_everything) {
                    m.filters.game_version.reset();
                    if (m.kind == ProjectKind::ResourcePack) std::erase(m.filters.categories, "modded");
                }
                m.jar_checks.clear();
                mods_state::refresh_mods_results(m, context, std::nullopt, mods_state::KeepRows::No);
            });
        }))
        .child(widgets::toggle("mods-everything-switch", mods.show_everything, reads.shared.palette))
        .child(words(reads.shared.palette, tr("Show everything"), 13, FontWeight::Normal, 0.7f));
}

namespace {

using mod_browser::sources::SearchSide;

// Changes the picked filters, then searches again keeping the shown rows.
std::function<void(ui::ClickEvent const&, ui::EventContext&)> refilter(Link const& link,
                                                                       std::function<void(mods_state::ModsFilters&)> change) {
    return act(link, [change = std::move(change)](ModsLink const& l) {
        auto context = l.window.context();
        l.change([&](mods_state::ModsPageState& m) {
            change(m.filters);
            mods_state::refresh_mods_results(m, context, std::nullopt, mods_state::KeepRows::Yes);
        });
    });
}

bool holds(std::vector<std::string> const& list, std::string const& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Removes every entry equal to the word, or appends it when there is none.
void flip(std::vector<std::string>& list, std::string const& word) {
    if (holds(list, word)) {
        std::erase(list, word);
    } else {
        list.push_back(word);
    }
}

std::string loader_display_name(std::string const& loader) {
    if (loader == "iris") return tr("Iris");
    if (loader == "optifine") return tr("OptiFine");
    return loader;
}

Element choice(ModsReads const& reads, std::string const& id, std::string const& label, bool picked) {
    return widgets::button(id, label, picked ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Ghost, reads.shared.palette);
}

Element section(ModsReads const& reads, std::string const& title, std::vector<Element> choices) {
    auto row = div().flex_row().flex_wrap().items_center().gap(4)
                   .child(words(reads.shared.palette, tr(title), 13, FontWeight::Medium, 0.55f).w(120).flex_shrink_0());
    for (auto& one : choices) row = std::move(row).child(std::move(one));
    return row;
}

void clear_mod_filters(mods_state::ModsFilters& filters) { filters = mods_state::ModsFilters{}; }

Element chip_row(ModsReads const& reads, Link const& link) {
    auto const& filters = reads.mods.filters;
    auto row = div().id("mods-picked").flex_row().flex_wrap().items_center().gap(6);
    auto chip = [&](std::string const& key, std::string const& label, std::function<void(mods_state::ModsFilters&)> remove) {
        auto icon = ui::icon(std::string(reads.shared.palette.metrics().dismiss_icon)).size(14).flex_grow_0().flex_shrink_0()
                        .text_color(reads.shared.palette.ink().rgba());
        row = std::move(row).child(widgets::button("mods-picked-" + key, label, widgets::ButtonKind::Secondary, reads.shared.palette)
                                       .gap(6).child(std::move(icon)).on_click(refilter(link, std::move(remove))));
    };
    for (auto const& name : filters.categories) {
        chip("cat-" + name, mods_state::category_label(name), [name](auto& f) { std::erase(f.categories, name); });
    }
    for (auto const& name : filters.tags) chip("tag-" + name, "#" + name, [name](auto& f) { std::erase(f.tags, name); });
    if (filters.loader) chip("loader", loader_display_name(*filters.loader), [](auto& f) { f.loader.reset(); });
    if (filters.game_version) chip("version", *filters.game_version, [](auto& f) { f.game_version.reset(); });
    if (filters.side != SearchSide::Any) {
        chip("env", tr(filters.side == SearchSide::Client ? "Client" : "Server"), [](auto& f) { f.side = SearchSide::Any; });
    }
    return std::move(row).child(widgets::button("mods-picked-clear", "Clear filters", widgets::ButtonKind::Ghost, reads.shared.palette)
                                    .on_click(refilter(link, clear_mod_filters)));
}

}  // namespace

std::optional<Element> mods_filter_panel(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    auto const& filters = mods.filters;
    auto count = mods_state::filter_count(filters);
    if (!mods.filters_open) {
        if (count == 0) return std::nullopt;
        return chip_row(reads, link);
    }
    auto key = mods_state::filter_key(mods);
    auto panel = div().id("mods-filter-panel").flex_col().gap(12).w_full();
    if (auto error = mods.filter_errors.find(key); error != mods.filter_errors.end()) {
        return std::move(panel)
            .child(words(reads.shared.palette, failure_sentence(error->second, "Couldn't load the filters."), 13, FontWeight::Normal, 0.55f)
                       .id("mods-filter-error"))
            .child(widgets::details_line(error->second, reads.shared.palette));
    }
    auto found = mods.filter_options.find(key);
    if (found == mods.filter_options.end()) {
        return std::move(panel).child(words(reads.shared.palette, tr("Loading filters"), 13, FontWeight::Normal, 0.55f).id("mods-filter-loading"));
    }
    auto const& options = found->second;
    auto sections = mods_state::filter_sections(mods);
    if (sections.loader && !options.loaders.empty()) {
        std::vector<Element> choices;
        for (auto const& loader : options.loaders) {
            choices.push_back(choice(reads, "mods-loader-" + loader, loader_display_name(loader), filters.loader == loader)
                                  .on_click(refilter(link, [loader](auto& f) {
                                      f.loader = f.loader == loader ? std::nullopt : std::optional(loader);
                                  })));
        }
        panel = std::move(panel).child(section(reads, "Loader", std::move(choices)));
    }
    if (sections.game_version) {
        std::vector<Element> choices;
        if (auto grass = instances_page::builtin_mark(reads.view_reads, "grass", 20)) {
            choices.push_back(ui::img(std::move(grass)).id("mods-version-mark").w(20).h(20).flex_shrink_0());
        }
        for (std::size_t i = 0; i < options.game_versions.size() && i < 12; ++i) {
            auto version = options.game_versions[i];
            choices.push_back(choice(reads, "mods-version-" + version, version, filters.game_version == version)
                                  .on_click(refilter(link, [version](auto& f) {
                                      f.game_version = f.game_version == version ? std::nullopt : std::optional(version);
                                  })));
        }
        panel = std::move(panel).child(section(reads, "Game version", std::move(choices)));
    }
    if (sections.environment) {
        std::vector<Element> choices;
        for (auto side : {SearchSide::Client, SearchSide::Server}) {
            std::string label = side == SearchSide::Client ? i18n::tr_key("Client") : i18n::tr_key("Server");
            choices.push_back(choice(reads, "mods-env-" + label, tr(label), filters.side == side)
                                  .on_click(refilter(link, [side](auto& f) {
                                      f.side = f.side == side ? SearchSide::Any : side;
                                  })));
        }
        panel = std::move(panel).child(section(reads, "Environment", std::move(choices)));
    }
    // Categories in groups: runs of one header when grouping applies, else one group.
    std::size_t i = 0;
    while (i < options.categories.size()) {
        auto const& header = options.categories[i].header;
        std::vector<Element> choices;
        std::size_t end = i;
        while (end < options.categories.size() && (!sections.group_by_header || options.categories[end].header == header)) {
            auto name = options.categories[end++].name;
            if (sections.hide_modded && name == "modded") continue;
            choices.push_back(choice(reads, "mods-cat-" + name, mods_state::category_label(name), holds(filters.categories, name))
                                  .on_click(refilter(link, [name](auto& f) { flip(f.categories, name); })));
        }
        auto title = mods_state::category_group_title(header, mods.kind, sections.group_by_header);
        panel = std::move(panel).child(section(reads, std::string(title), std::move(choices)));
        i = end;
    }
    if (sections.tags && !options.tags.empty()) {
        std::vector<Element> choices;
        for (auto const& tag : options.tags) {
            choices.push_back(choice(reads, "mods-tag-" + tag, "#" + tag, holds(filters.tags, tag))
                                  .on_click(refilter(link, [tag](auto& f) { flip(f.tags, tag); })));
        }
        panel = std::move(panel).child(section(reads, "Tags", std::move(choices)));
    }
    if (count > 0) {
        panel = std::move(panel).child(widgets::button("mods-clear", "Clear filters", widgets::ButtonKind::Ghost, reads.shared.palette)
                                           .on_click(refilter(link, clear_mod_filters)));
    }
    return panel;
}

namespace {

// "Folder: {folder}", the world's folder name (the whole path when it has none).
std::string folder_line(std::filesystem::path const& path) {
    auto folder = path.filename().empty() ? path : path.filename();
    return i18n::tr_with("Folder: {folder}", {{"folder", folder.string()}});
}

Element choice_block(ModsReads const& reads, mods_state::TargetWorld const& world) {
    auto const& palette = reads.shared.palette;
    return div().flex_col().flex_1().min_w(0)
        .child(div().text_size(13).text_color(palette.ink().rgba()).child(ui::text(world.name).id("name")))
        .child(div().text_size(12).text_color(palette.ink_muted().rgba()).child(ui::text(folder_line(world.path)).id("folder")));
}

// The world data packs go into, and while open the target's worlds to choose from.
Element world_picker(ModsReads const& reads, Link const& link, mods_state::TargetWorld const& chosen) {
    auto const& mods = reads.mods;
    auto const& palette = reads.shared.palette;
    float radius = palette.metrics().card_radius;
    auto box = div().id("mods-world-picker").flex_row().items_center().gap(12).px(12).h(48).rounded(radius)
                   .bg(palette.fill_subtle().rgba())
                   .hover([bg = palette.hover_fill().rgba()](ui::Style& style) { style.background = bg; })
                   .cursor(ui::Cursor::PointingHand).tab_index(0)
                   .child(choice_block(reads, chosen))
                   .child(mods.world_picker_open ? blocks::icon("chevron-down", 16, palette.ink_muted().rgba()).rotate_180()
                                                 : blocks::icon("chevron-down", 16, palette.ink_muted().rgba()))
                   .on_click(act(link, [](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { m.world_picker_open = !m.world_picker_open; }); }));
    box = glass_ui::focus_ring(std::move(box), palette);
    auto wrap = div().id("mods-world-picker-wrap").flex_col().gap(6).w_full().max_w(360)
                    .child(words(reads.shared.palette, tr("Install data packs into this world"), 12, FontWeight::Normal, 0.55f))
                    .child(std::move(box));
    if (!mods.world_picker_open) return wrap;
    auto close = [link] { link->change([](mods_state::ModsPageState& m) { m.world_picker_open = false; }); };
    auto choices = widgets::keyboard_menu(div().id("mods-world-choices").flex_col().max_h(242).overflow_y_scroll().p(4)
                                              .rounded(radius).bg(palette.panel_fill().rgba()), close);
    for (std::size_t i = 0; i < mods.worlds.size(); ++i) {
        auto const& world = mods.worlds[i];
        bool picked = world.path.compare(chosen.path) == 0;
        auto row = div().id("mods-world" + std::to_string(i)).flex_row().items_center().gap(12).px(8).h(46)
                       .cursor(ui::Cursor::PointingHand).tab_index(0).child(choice_block(reads, world))
                       .on_click(act(link, [path = world.path](ModsLink const& l) {
                           l.change([&](mods_state::ModsPageState& m) {
                               m.world = path;
                               m.world_picker_open = false;
                           });
                       }));
        if (picked) {
            row = std::move(row).rounded(radius).bg(palette.hover_fill().rgba())
                      .child(blocks::icon("check", 16, palette.accent.rgba()));
        }
        choices = std::move(choices).child(glass_ui::focus_ring(std::move(row), palette));
    }
    return std::move(wrap).child(std::move(choices));
}

}  // namespace

std::optional<Element> install_target_picker(ModsReads const& reads, Link const& link,
                                             std::string const& instance) {
    auto const& mods = reads.mods;
    // A selected instance that is gone takes nothing in, so the picker says nothing
    // rather than name an instance that isn't there.
    auto target = reads.shared.settings.instance.value_or("varneth");
    if (std::ranges::none_of(reads.shared.instances, [&](auto const& entry) { return entry.id == target; })) {
        return std::nullopt;
    }
    if (mods.kind == ProjectKind::Modpack) return std::nullopt;
    if (mods.kind == ProjectKind::DataPack) {
        if (auto const* chosen = mods_state::chosen_world(mods)) return world_picker(reads, link, *chosen);
        return words(reads.shared.palette,
                     i18n::tr_with("A data pack goes into a world, and {instance} has none yet: create one in the "
                                   "game, then come back.",
                                   {{"instance", instance}}),
                     12.5f, FontWeight::Normal, 0.55f)
            .id("mods-target");
    }
    // The glass page names the instance in its header's subtitle; the blocks page says it here.
    if (reads.shared.palette.glass) return std::nullopt;
    auto text = reads.shared.instances.size() < 2
                    ? i18n::tr_with("Installs into {instance}.", {{"instance", instance}})
                    : i18n::tr_with("Installs into {instance}: pick another instance on the left.", {{"instance", instance}});
    return words(reads.shared.palette, std::move(text), 12.5f, FontWeight::Normal, 0.55f).id("mods-target");
}

// ---- Results ------------------------------------------------------------------------------

Element results_body(ModsReads const& reads, Link const& link, std::vector<std::size_t> const& listed) {
    auto const& mods = reads.mods;
    // A failure and an empty list are told otherwise in each look: the blocks look's info box
    // and notice, each with its own words, or the glass look's warning box and quiet line.
    bool glass = reads.shared.palette.glass;
    if (mods.error && !glass) {
        return div().id("mods-error").flex_col().items_start().gap(12).w_full()
            .child(widgets::info_box(tr(error_title(mods)), reads.shared.palette).self_stretch())
            .child(widgets::page_note(widgets::details_line(*mods.error, reads.shared.palette), reads.shared.palette))
            .child(div().flex_row().child(mods_retry_panel(reads, link)));
    }
    if (mods.error) return error_box(reads, link);
    if (listed.empty() && !glass) {
        auto message = div().id("mods-empty").flex_col().w_full()
                           .child(widgets::notice(mods_state::blocks_empty_list_message(mods), reads.shared.palette).id("notice"));
        return more_results_button(reads, link, std::move(message));
    }
    if (listed.empty()) {
        auto message = div().id("mods-empty").px(16).py(24).text_size(14)
                           .text_color(reads.shared.palette.hint_ink.rgba())
                           .child(ui::text(mods_state::empty_list_message(mods)).id("text"));
        return more_results_button(reads, link, div().flex_col().w_full().child(std::move(message)));
    }
    // The rows are built inside this call, while the frame's state stands still.
    auto const& page = reads;
    auto list = ui::virtual_list(mods.results_list, reads.nav.content_scroll, listed.size(), {},
                                 [&page, &listed, link](std::size_t i) {
                                     auto const& result = page.mods.results[listed[i]];
                                     // The two rows hold other parts in another order (see each).
                                     return page.shared.palette.glass ? mods_result_row_glass(page, link, result)
                                                               : mods_result_row_blocks(page, link, result);
                                 },
                                 reads.shared.palette.metrics().result_gap);
    return more_results_button(reads, link, div().id("mods-list").flex_col().w_full().child(std::move(list)));
}

std::optional<Element> install_progress_row(ModsReads const& reads) {
    auto const& mods = reads.mods;
    if (!mods.installing_id && !mods.removing) return std::nullopt;
    auto status = mods.installing_id ? mods.status_text : tr("Removing…");
    auto column = div().id("mods-progress").flex_col().gap(4).p(14).rounded(12).bg(glass_ui::ink(0.05f));
    // What runs, over its step: an update of everything, or one install.
    if (mods.installing_id) {
        column = std::move(column).child(
            widgets::label(tr(*mods.installing_id == "all" ? "Updating" : "Installing")).id("kind"));
    }
    column = std::move(column).child(words(reads.shared.palette, status, 14, FontWeight::Medium, 1).id("status"));
    std::size_t line = 0;
    for (auto const& text : mods.job_log) {
        column = std::move(column).child(
            words(reads.shared.palette, text, 12.5f, FontWeight::Normal, 0.55f).id(ui::ElementId("mods-log-line", line++)));
    }
    return column;
}

std::optional<Element> page_message(ModsReads const& reads) {
    auto const& mods = reads.mods;
    if (!mods.page_message) return std::nullopt;
    auto message = div().id("mods-message").text_size(13).text_color(reads.shared.palette.warning.rgba())
                       .child(ui::text(*mods.page_message).id("text"));
    // A failure's sentence, with the service's own words under it.
    if (auto const& details = mods.page_message_details; details && details->sentence == *mods.page_message) {
        message = std::move(message).flex_col().gap(4).child(widgets::details_line(details->text, reads.shared.palette));
    }
    return message;
}

// ---- Installed ------------------------------------------------------------------------------

namespace {

// An installed entry's tile: the icon its project showed in a list or page of this
// window, else its title's first letter.
Element installed_icon(ModsReads const& reads, mod_browser::Entry const& entry) {
    SourceProject project;
    project.id = entry.project;
    project.title = entry.title;
    auto icon = reads.mods.project_icons.find({static_cast<std::uint8_t>(entry.source), entry.project});
    if (icon != reads.mods.project_icons.end()) project.icon_url = icon->second;
    return project_icon(reads, project, 40);
}

// What a port carried over without: one line per left-out part.
std::vector<std::string> not_ported_lines(mod_browser::Entry const& entry) {
    std::vector<std::string> lines;
    for (auto const& item : entry.skipped) lines.push_back(i18n::tr_with("Not ported: {item}", {{"item", item}}));
    return lines;
}

Element installed_content_row(ModsReads const& reads, Link const& link, mod_browser::Entry const& entry,
                      std::string const& instance) {
    auto const& mods = reads.mods;
    auto key = mods_state::removal_key(entry);
    bool armed = mods.armed_removal == key;
    // The verdict, the number, where it came from and the file, each when known.
    std::vector<std::string> parts;
    if (entry.verdict && !entry.verdict->empty()) parts.push_back(tr(*entry.verdict));
    if (!entry.number.empty()) parts.push_back(entry.number);
    std::vector<std::string> origin;
    auto source = mods_state::source_display_name(static_cast<SourceNumber>(static_cast<int>(entry.source)), entry.project);
    if (source) origin.push_back(i18n::tr_with("from {source}", {{"source", std::string(*source)}}));
    if (entry.dependency) origin.push_back(tr("needed by another pack"));
    if (!origin.empty()) parts.push_back(fmt::format("{}", fmt::join(origin, ", ")));
    if (!entry.file.empty()) parts.push_back(entry.file);
    auto meta = fmt::format("{}", fmt::join(parts, " · "));
    auto remove = widgets::button("mods-remove-" + entry.project, armed ? "Remove for good" : "Remove",
                                  armed ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Ghost, reads.shared.palette)
                      .on_click(act(link, [key](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { return mods_state::confirm_remove(m, l.window.context(), key); }); }, Propagation::Stop));
    if (armed) remove = std::move(remove).text_color(reads.shared.palette.danger.rgba());
    if (mods.installing_id || mods.removing) remove = disabled(std::move(remove), reads.shared.palette.metrics().disabled_opacity);
    bool native = !mods.target && mod_browser::is_native_mod_package_path(entry.file);
    // Its lines are cut rather than wrapped: at 240 px the actions wrap under them instead.
    auto described = div().flex_col().gap(2).min_w(240)
                         .child(words(reads.shared.palette, meta, 12.5f, FontWeight::Normal, 0.55f).id("meta").whitespace_nowrap().truncate());
    if (native && !instance.empty()) {
        described = std::move(described).child(
            words(reads.shared.palette, i18n::tr_with("Installed in {instance}", {{"instance", instance}}), 12.5f, FontWeight::Normal, 1)
                .id("installed-in").whitespace_nowrap().truncate());
    }
    for (auto const& line : not_ported_lines(entry)) {
        described = std::move(described).child(
            words(reads.shared.palette, line, 12.5f, FontWeight::Normal, 0.6f).id("not-ported").whitespace_nowrap().truncate());
    }
    if (!entry.checksum.empty()) {
        described = std::move(described).child(
            words(reads.shared.palette, i18n::tr_with("checked: {checksum}", {{"checksum", mods_state::checksum_display(entry.checksum)}}),
                  12.5f, FontWeight::Normal, 0.55f)
                .font_family("Geist Mono").id("checked").whitespace_nowrap().truncate());
    }
    // The actions, each when it applies, end the row.
    auto row = div().flex_row().flex_wrap().items_center().gap(8);
    bool busy = mods.installing_id || mods.removing;
    std::string const* update = nullptr;
    if (auto const* known = mods_state::followed_updates(mods)) {
        auto found = known->findings.find({static_cast<std::uint8_t>(entry.source), entry.project});
        if (found != known->findings.end()) update = &found->second;
    }
    if (update) {
        auto button = widgets::button("mods-update-" + entry.project,
                                      i18n::tr_with("Update to {version}", {{"version", *update}}),
                                      widgets::ButtonKind::Secondary, reads.shared.palette);
        if (busy) {
            button = disabled(std::move(button), 0.4f);
        } else {
            button = std::move(button).on_click(act(link, [entry](ModsLink const& l) {
                l.change([&](mods_state::ModsPageState& m) {
                    mods_state::sync_mods_target(m, l.window.context());
                    mods_state::update_installed(m, l.window.context(), {entry});
                });
            }, Propagation::Stop));
        }
        row = std::move(row).child(std::move(button));
    }
    // A registry mod kept at an older version offers the recommended one.
    if (auto kept = mods.chosen_versions.find(entry.project);
        kept != mods.chosen_versions.end() && entry.source == mod_browser::SourceId::Varneth) {
        auto button = widgets::button("mods-recommended-" + entry.project,
                                      i18n::tr_with("Use recommended (kept at {version})", {{"version", kept->second}}),
                                      widgets::ButtonKind::Ghost, reads.shared.palette);
        if (busy) {
            button = disabled(std::move(button), 0.4f);
        } else {
            SourceProject project;
            project.id = entry.project;
            project.slug = entry.slug;
            project.title = entry.title;
            project.source = SourceNumber::Varneth;
            project.kind = static_cast<ProjectKind>(static_cast<int>(entry.kind));
            button = std::move(button).on_click(
                act(link, [project](ModsLink const& l) { l.window.install_item(project); }, Propagation::Stop));
        }
        row = std::move(row).child(std::move(button));
    }
    if (auto found = mods.switches.find(entry.project); found != mods.switches.end()) {
        // Read as the row is built, so a change made outside the window shows at once.
        bool on = found->second;
        if (mods.target_home) on = mods_state::mod_switch_state(*mods.target_home, mods.target.has_value(), entry).value_or(on);
        row = std::move(row).child(div().id("mods-switch-" + entry.project).flex_row().items_center().gap(8).cursor_pointer()
                                       .child(widgets::toggle("mods-switch-knob", on, reads.shared.palette))
                                       .child(words(reads.shared.palette, tr(on ? "On" : "Off"), 13, FontWeight::Normal, 0.7f).id("state"))
                                       .on_click(act(link, [entry](ModsLink const& l) { l.window.toggle_content(entry); },
                                                     Propagation::Stop)));
    }
    // A native package of a Varneth home runs code of its own: it says so, asks for the
    // permission while there is none, and opens the folder it lives in.
    if (native) {
        auto const& palette = reads.shared.palette;
        row = std::move(row).child(blocks::badge(tr("NATIVE"), palette.ink_muted().rgba(), palette).id("native"));
    }
    // The rows are listed for the home the page synced to, so it is known here.
    if (native && mods.target_home) {
        auto const& palette = reads.shared.palette;
        auto home = *mods.target_home;
        if (!reads.shared.settings.native_mods_allowed_at) {
            row = std::move(row)
                      .child(blocks::badge(tr("Needs permission"), palette.ink_muted().rgba(), palette).id("needs-permission"))
                      .child(widgets::button("native-permission-" + entry.project, tr("Allow native mods"),
                                             widgets::ButtonKind::Secondary, palette)
                                 .on_click(act(link, [entry, home](ModsLink const& l) {
                                     // Allowed, the mod is switched on; Cancel leaves it off.
                                     if (auto key = mod_browser::mod_key_from_install_path(entry)) {
                                         l.window.ask_enable_native(launcher::permission::EnableMod{*key, home});
                                     }
                                 }, Propagation::Stop)));
        }
        auto folder = home / "varneth-native-mods";
        row = std::move(row).child(widgets::button("varneth-native-mods", tr("Open folder"), widgets::ButtonKind::Ghost, palette)
                                       .on_click(act(link, [folder](ModsLink const&) {
                                           std::error_code ignored;
                                           std::filesystem::create_directories(folder, ignored);
                                           glass_toast::show_opened_path(folder);
                                       }, Propagation::Stop)));
    }
    row = std::move(row).child(std::move(remove));
    return div().id("mods-installed-" + entry.project).flex_col()
        .child(widgets::setting_row(installed_icon(reads, entry), div().truncate().child(ui::text(entry.title).id("text")),
                                    std::move(described), std::move(row), reads.shared.palette));
}

// A file of the target home's mod folders that the browser didn't install: its id, what
// the file is, a "NATIVE" badge when it carries native code, its folder and the two-step
// removal. Its elements are named after the file's key, not the mod's id: the same id
// may stand in both folders.
Element native_record_row(ModsReads const& reads, Link const& link, mod_browser::github::ModFileEntry const& record) {
    auto const& mods = reads.mods;
    bool armed = mods.armed_removal == "native:" + record.key;
    // What is wrong with an outdated file comes before anything else about it.
    auto note = native_mods::legacy_package_note(mod_browser::github::mod_row(record));
    auto meta = note ? *note : record.package ? fmt::format("{} · {}", record.package->version, record.key) : record.key;
    auto name = record.key;
    std::ranges::replace(name, '/', ':');
    auto row = div().id("mods-native-" + name).flex_row().items_center().gap(12).py(8).px(12)
                   .child(div().flex_col().gap(2).flex_1().min_w(0)
                              .child(words(reads.shared.palette, record.id, 14, FontWeight::Medium, 1).id("title").whitespace_nowrap().truncate())
                              .child(words(reads.shared.palette, meta, 12.5f, FontWeight::Normal, 0.55f).id("meta").whitespace_nowrap().truncate()));
    if (record.has_native_code || (record.package && record.package->native)) {
        row = std::move(row).child(blocks::badge(tr("NATIVE"), reads.shared.palette.ink_muted().rgba(), reads.shared.palette).id("native"));
    }
    auto folder = mods.target_home.value_or(std::filesystem::path()) / record.key.substr(0, record.key.find('/'));
    row = std::move(row).child(widgets::button("mods-folder-" + name, tr("Open folder"), widgets::ButtonKind::Ghost, reads.shared.palette)
                                   .on_click(act(link, [folder](ModsLink const&) {
                                       std::error_code ignored;
                                       std::filesystem::create_directories(folder, ignored);
                                       glass_toast::show_opened_path(folder);
                                   }, Propagation::Stop)));
    auto remove = widgets::button("mods-remove-" + name, tr(armed ? "Remove for good" : "Remove"),
                                  armed ? widgets::ButtonKind::Primary : widgets::ButtonKind::Ghost, reads.shared.palette)
                      .on_click(act(link, [key = record.key](ModsLink const& l) { l.change([&](mods_state::ModsPageState& m) { return mods_state::confirm_remove_native(m, l.window.context(), key); }); },
                                    Propagation::Stop));
    if (mods.installing_id || mods.removing) remove = disabled(std::move(remove), reads.shared.palette.metrics().disabled_opacity);
    return std::move(row).child(std::move(remove));
}

// "Update all ({count})" over every entry with a newer version, of any kind; none when
// nothing has one. A click first brings the page in line with the selected instance, so
// the entries it updates are that instance's.
std::optional<Element> update_all_button(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    auto updates = mods_state::updatable_items(mods);
    if (updates.empty()) return std::nullopt;
    auto button = widgets::button("mods-update-all",
                                  i18n::tr_with("Update all ({count})", {{"count", std::to_string(updates.size())}}),
                                  widgets::ButtonKind::Secondary, reads.shared.palette);
    if (mods.installing_id || mods.removing) return disabled(std::move(button), 0.4f);
    return std::move(button).on_click(act(link, [](ModsLink const& l) {
        l.change([&](mods_state::ModsPageState& m) {
            mods_state::sync_mods_target(m, l.window.context());
            mods_state::update_installed(m, l.window.context(), mods_state::updatable_items(m));
        });
    }));
}

}  // namespace

std::optional<Element> installed_section(ModsReads const& reads, Link const& link,
                                         std::string const& instance, NativeParts const& native) {
    auto const& mods = reads.mods;
    auto entries = mods_state::kind_entries(mods);
    // Native records belong to a Varneth home's mods only.
    auto const* natives = mods.kind == ProjectKind::Mod && !mods.target ? &mods.native_records : nullptr;
    auto native_count = natives ? natives->size() : 0;
    if (!mods.installed_loaded || (entries.empty() && native_count == 0)) return std::nullopt;
    auto header = div().id("mods-installed-header").flex_row().items_center().justify_between().w_full()
                      .child(widgets::label(tr("Installed")).id("label").text_color(reads.shared.palette.ink_muted().rgba()));
    if (auto button = update_all_button(reads, link)) header = std::move(header).child(std::move(*button));
    auto shown = std::make_shared<std::vector<mod_browser::Entry>>(std::move(entries));
    // The entry whose removal waits for its second press stays built wherever it is.
    std::vector<std::size_t> keep;
    if (mods.armed_removal) {
        for (std::size_t i = 0; i < shown->size(); ++i) {
            if (mods_state::removal_key((*shown)[i]) == *mods.armed_removal) keep.push_back(i);
        }
    }
    auto const& page = reads;
    auto rows = ui::virtual_list(mods.installed_list, reads.nav.content_scroll, shown->size() + native_count, keep,
                                 [shown, &page, link, instance](std::size_t i) {
                                     if (i >= shown->size()) return native_record_row(page, link, page.mods.native_records[i - shown->size()]);
                                     return installed_content_row(page, link, (*shown)[i], instance);
                                 },
                                 8);
    auto section = div().id("mods-installed").flex_col().gap(12).child(std::move(header));
    // The build panel of the instance's native mods, then the mods its build leaves out.
    if (mods_state::installed_build_panel_shows(mods)) {
        if (auto panel = native.build_panel()) section = std::move(section).child(std::move(*panel));
        std::size_t line = 0;
        for (auto const& item : native.left_out()) {
            section = std::move(section).child(div().id(ui::ElementId("mods-left-out", line++)).text_size(13)
                                                   .text_color(reads.shared.palette.warning.rgba())
                                                   .child(ui::text(item.text).id("text")));
        }
    }
    return std::move(section).child(div().flex_col().w_full().child(std::move(rows)));
}

std::optional<Element> mods_sources_button(ModsReads const& reads, Link const& link) {
    auto const& mods = reads.mods;
    if (mods.target || mods.kind == ProjectKind::Modpack || mods.kind == ProjectKind::Mod) return std::nullopt;
    std::vector<widgets::SelectOption<SourceNumber>> options;
    for (auto source : {SourceNumber::Varneth, SourceNumber::Modrinth}) {
        options.push_back({source, std::string(mod_browser::sources::source_name(source))});
    }
    return widgets::select<SourceNumber>("mods-sources", options, mods.source, reads.shared.palette,
                                         [link](SourceNumber const& source, ui::Window& window) {
                                             auto context = link->window.context();
                                             link->change([&](mods_state::ModsPageState& m) { return mods_state::select_mods_source(m, context, source); });
                                             window.refresh();
                                         });
}

namespace {

// One mod of the opened pack: its name and key, what it is and why it stands where it
// stands, and its class; the same three parts in both looks.
Element pack_mod_row(ModsReads const& reads, mods_state::PackModRow const& row, std::size_t position) {
    auto const& palette = reads.shared.palette;
    auto detail = words(reads.shared.palette, mods_state::pack_mod_detail(row), 12.5f, FontWeight::Normal, 0.55f).id("detail");
    Element description = std::move(detail);
    if (auto explanation = mods_state::pack_mod_explanation(row); !explanation.empty()) {
        description = div().flex_col().gap(2).child(std::move(description))
                          .child(div().id("explanation").text_size(12.5f).text_color(palette.ink_soft().rgba())
                                     .child(ui::text(std::move(explanation)).id("text")));
    }
    auto colour = row.mod_class == 0   ? palette.success.rgba()
                  : row.mod_class == 1 ? palette.accent.rgba()
                  : row.mod_class == 2 ? palette.ink_soft().rgba()
                                       : palette.ink_muted().rgba();
    // The label's own ink would hide the class colour in the glass look.
    auto status = div().id("status").flex_shrink_0().flex_grow_0()
                      .child(widgets::label(tr(mods_state::pack_class_label(row.mod_class))).id("label").text_color(colour));
    auto title = div().id("title").child(ui::text(mods_state::pack_mod_title(row)).id("text"));
    return div().id("pack-mod-" + std::to_string(position)).flex_col()
        .child(widgets::setting_row(std::move(title), std::move(description), std::move(status), palette));
}

// What the pack's coverage report says in words: the first line as the lead in the
// text colour, the others as muted captions under it; nothing before the pack was classed.
Element pack_coverage_notes(ModsReads const& reads, mods_state::PortedPack const& opened) {
    auto const& palette = reads.shared.palette;
    auto notes = div().id("pack-coverage").flex_col().gap(6).max_w(720);
    for (std::size_t i = 0; i < opened.coverage_notes.size(); ++i) {
        bool lead = i == 0;
        notes = std::move(notes).child(widgets::type_text(lead ? "ui" : "caption")
                                           .id("pack-coverage-" + std::to_string(i))
                                           .text_color((lead ? palette.text : palette.text_muted).rgba())
                                           .child(ui::text(opened.coverage_notes[i]).id("text")));
    }
    return notes;
}

namespace modpacks_page {

// What a choice of the opened pack's filter does, in either look: the filter becomes
// the choice and the mods list forgets its measured rows (its estimate stays).
auto filter_click(Link const& link) {
    return [link](std::uint8_t const& value, ui::Window& window) {
        link->change([&](mods_state::ModsPageState& m) { mods_state::choose_pack_filter(m, value); });
        window.refresh();
    };
}

}  // namespace modpacks_page

// The opened ported pack: title and files, the four class tiles, Play, Port, "Use jars"
// and Remove, the notes, the class filter and the pack's mods.
Element opened_pack(ModsReads const& reads, Link const& link, mods_state::PortedPack const& opened) {
    auto const& palette = reads.shared.palette;
    auto const& mods = reads.mods;
    auto tiles = div().id("pack-tiles").flex_row().gap(12);
    for (auto const& [value, name] : mods_state::pack_classes()) {
        if (value == mods_state::k_all_classes) continue;
        auto colour = value == 0 ? palette.success.rgba() : value == 1 ? palette.accent.rgba() : palette.ink().rgba();
        auto count = widgets::type_text("display").id("count").text_color(colour)
                         .child(ui::text(std::to_string(mods_state::pack_class_count(opened, value))).id("text"));
        auto tile = div().id("pack-tile-" + std::to_string(value)).flex_col().gap(4).p(16)
                        .child(std::move(count))
                        .child(div().text_color(palette.ink_muted().rgba()).child(widgets::label(tr(name))));
        tiles = std::move(tiles).child(blocks::card(palette, palette.metrics().card_radius).child(std::move(tile)));
    }

    bool can_play = reads.can_play_pack;
    bool has_play = opened.playable > 0 || opened.resource_packs > 0 || opened.other_content > 0;
    auto play_label = opened.playable == 0 ? tr("Play")
                                           : i18n::tr_with("Play with {count} mods", {{"count", std::to_string(opened.playable)}});
    auto play = widgets::button("pack-play", play_label, widgets::ButtonKind::Primary, palette);
    if (mods.pack_job_running || !can_play || !has_play) {
        play = disabled(std::move(play), 0.4f);
    } else {
        play = std::move(play).on_click(act(link, [folder = opened.folder](ModsLink const& l) { l.window.play_pack(folder); }));
    }

    bool armed = mods.pack_pending_removal == opened.name;
    auto remove = widgets::button("pack-remove", armed ? "Remove for good" : "Remove",
                                  armed ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Ghost, palette);
    if (armed) remove = std::move(remove).text_color(palette.danger.rgba());
    if (mods.pack_job_running) {
        remove = disabled(std::move(remove), 0.4f);
    } else {
        remove = std::move(remove).on_click(act(link, [name = opened.name](ModsLink const& l) {
            auto context = l.window.context();
            l.change([&](mods_state::ModsPageState& m) { mods_state::remove_ported_pack_press(m, context.window, name); });
        }));
    }
    auto port = widgets::button("pack-port", mods_state::pack_port_label(opened), widgets::ButtonKind::Secondary, palette);
    auto from = widgets::button("pack-from", "Use jars from my instance…", widgets::ButtonKind::Ghost, palette);
    // Nothing to fetch and carry over, or a start or port under way on this pack.
    bool held = mods_state::port_state_notice(opened.folder.string(), reads.starting_pack, mods.porting_pack)
                    .has_value();
    bool nothing = opened.portable == 0 && opened.packs_to_get == 0;
    if (mods.pack_job_running || nothing || held) {
        port = disabled(std::move(port), 0.4f);
    } else {
        port = std::move(port).on_click(act(link, [](ModsLink const& l) { port_ported_pack(l, false); }));
    }
    if (mods.pack_job_running || nothing || held || opened.portable == 0) {
        from = disabled(std::move(from), 0.4f);
    } else {
        from = std::move(from).on_click(act(link, [](ModsLink const& l) { port_ported_pack(l, true); }));
    }

    auto column = div().id("modpacks-opened").flex_col().gap(24)
                      .child(div().flex_col().gap(4)
                                 .child(words(reads.shared.palette, opened.title, 20, FontWeight::Medium, 1).id("pack-title"))
                                 .child(words(reads.shared.palette, opened.files_line, 13, FontWeight::Normal, 0.55f).id("pack-files")))
                      .child(pack_coverage_notes(reads, opened))
                      .child(std::move(tiles))
                      .child(div().id("pack-actions").flex_row().flex_wrap().items_center().gap(8)
                                 .child(std::move(play))
                                 .child(std::move(port))
                                 .child(std::move(from))
                                 .child(std::move(remove)));
    if (reads.play_error) {
        column = std::move(column).child(widgets::info_box(*reads.play_error, palette).id("pack-play-notice"));
    }
    auto notes = div().id("pack-notes").flex_col().gap(6);
    std::size_t note = 0;
    auto add_note = [&](std::string text) {
        notes = std::move(notes).child(words(reads.shared.palette, std::move(text), 12, FontWeight::Normal, 0.55f)
                                           .id("pack-note-" + std::to_string(note++)));
    };
    add_note(i18n::tr_with("Port gets the jars of the {count} mods this computer can port today (content with data and "
                           "assets only) from the pack's own links, Modrinth, or your folder, and carries them over. "
                           "The ports stay here, in {folder}.",
                           {{"count", std::to_string(opened.portable)}, {"folder", widgets::display_path(opened.folder)}}));
    add_note(i18n::tr_with("{count} resource packs available. Enable them in the game's Resource Packs screen.",
                           {{"count", std::to_string(opened.resource_packs)}}));
    if (opened.jar_summary) add_note(*opened.jar_summary);
    for (auto const& line : opened.left_off) add_note(mods_state::left_off_note(line));
    if (!can_play) add_note(tr("Playing needs a prepared Varneth version (Play page)."));
    column = std::move(column).child(std::move(notes));

    std::vector<widgets::SelectOption<std::uint8_t>> options;
    for (auto const& [value, name] : mods_state::pack_classes()) options.push_back({value, std::string(name)});
    column = std::move(column).child(widgets::select<std::uint8_t>(
        "pack-filter", options, mods.pack_filter, palette, modpacks_page::filter_click(link)));

    // The rows are copied once for the builders, which run after this frame's borrow.
    auto shown = std::make_shared<std::vector<mods_state::PackModRow>>();
    for (auto const* row : mods_state::pack_rows_shown(opened, mods.pack_filter)) shown->push_back(*row);
    auto const& page = reads;
    auto list = ui::virtual_list(mods.packs_list, reads.nav.content_scroll, shown->size(), {},
                                 [shown, &page](std::size_t i) { return pack_mod_row(page, (*shown)[i], i); }, 8);
    return std::move(column).child(div().id("pack-mods").flex_col().w_full().child(std::move(list)));
}

// The ported packs under the installed ones: a switcher when there are two or more,
// then the opened pack.
Element ported_packs(ModsReads const& reads, Link const& link, Element page) {
    auto const& palette = reads.shared.palette;
    auto const& mods = reads.mods;
    if (mods.ports.size() >= 2) {
        auto switcher = div().id("modpacks-ports").flex_col().gap(8);
        for (auto const& port : mods.ports) {
            Element open = words(reads.shared.palette, tr("Open"), 13, FontWeight::Medium, 1).text_color(palette.accent.rgba());
            if (mods.selected_port != port.name) {
                open = widgets::button("open-" + port.name, "Open", widgets::ButtonKind::Ghost, palette)
                           .on_click(act(link, [name = port.name](ModsLink const& l) {
                               l.change([&](mods_state::ModsPageState& m) { mods_state::open_ported_pack(m, name); });
                           }));
            }
            switcher = std::move(switcher).child(div().id("port-" + port.name).flex_row().items_center().gap(12)
                                                     .child(div().flex_col().gap(2).flex_1().min_w(0)
                                                                .child(words(reads.shared.palette, port.title, 14, FontWeight::Medium, 1))
                                                                .child(words(reads.shared.palette, port.files_line, 12.5f,
                                                                             FontWeight::Normal, 0.55f)))
                                                     .child(std::move(open)));
        }
        page = std::move(page).child(std::move(switcher));
    }
    auto const* opened = mods.selected_port ? mods_state::listed_port(mods, *mods.selected_port) : nullptr;
    if (!opened) return page;
    return std::move(page).child(opened_pack(reads, link, *opened));
}

}  // namespace

Element modpacks_page(ModsReads const& reads, Link const& link) {
    auto const& palette = reads.shared.palette;
    auto const& mods = reads.mods;
    auto import_button = [&](std::string const& id, std::string_view label, bool folder) {
        auto button = widgets::button(id, label, widgets::ButtonKind::Secondary, palette);
        if (mods.pack_job_running) return disabled(std::move(button), 0.4f);
        return std::move(button).on_click(act(link, [folder](ModsLink const& l) { import_pack_dialog(l, folder); }));
    };
    auto heading = [&](char const* icon, char const* title) {
        return div().flex_row().items_center().gap(8)
            .child(blocks::icon(icon, 16, palette.hint_ink.rgba()))
            .child(words(reads.shared.palette, tr(title), 15, FontWeight::Medium, 1));
    };
    auto page = div().id("modpacks").flex_col().gap(16).w_full();
    if (!mods.importable_instances.empty()) {
        auto found = div().id("modpacks-found").flex_col().gap(8)
                         .child(heading("folder", "Found on this computer"));
        for (std::size_t i = 0; i < mods.importable_instances.size(); ++i) {
            auto const& instance = mods.importable_instances[i];
            auto id = "found-" + std::to_string(i);
            Element button = div();
            if (mods_state::listed_port(mods, instance.port_key)) {
                button = widgets::button(id, "Open", widgets::ButtonKind::Ghost, palette)
                             .on_click(act(link, [key = instance.port_key](ModsLink const& l) {
                                 l.change([&](mods_state::ModsPageState& m) { mods_state::open_ported_pack(m, key); });
                             }));
            } else {
                button = widgets::button(id, "Import", widgets::ButtonKind::Secondary, palette);
                if (mods.pack_job_running) {
                    button = disabled(std::move(button), 0.4f);
                } else {
                    button = std::move(button).on_click(act(link, [i](ModsLink const& l) {
                        auto context = l.window.context();
                        l.change([&](mods_state::ModsPageState& m) { mods_state::import_found_instance(m, context.window, i); });
                    }));
                }
            }
            found = std::move(found).child(div().id("found-row-" + std::to_string(i)).flex_row().items_center().gap(12)
                                               .child(div().flex_col().gap(2).flex_1().min_w(0)
                                                          .child(words(reads.shared.palette, instance.name, 14, FontWeight::Medium, 1))
                                                          .child(words(reads.shared.palette, instance.details, 12.5f, FontWeight::Normal, 0.55f)))
                                               .child(std::move(button)));
        }
        page = std::move(page).child(std::move(found));
    }
    page = std::move(page)
                    .child(heading("archive", "Your modpacks"))
                    .child(div().flex_row().flex_wrap().items_center().gap(8)
                               .child(import_button("import-file", "Import a pack file…", false))
                               .child(import_button("import-folder", "Import an instance folder…", true))
                               .child(div().w_full().child(words(
                                   reads.shared.palette,
                                   tr(".mrpack (Modrinth), .zip (CurseForge), or a Prism, MultiMC or CurseForge instance. "
                                      "Varneth ports what it can on this computer, from your own downloads, and plays the "
                                      "pack as its own profile. Nothing is uploaded or shared."),
                                   12, FontWeight::Normal, 0.55f))));
    if (mods.pack_job_running || !mods.port_log.empty()) {
        auto log = div().id("modpacks-log").flex_col().gap(4).p(16).rounded(palette.metrics().card_radius)
                       .bg(palette.panel_fill().rgba())
                       .child(div().id("modpacks-log-state").text_size(13)
                                  .text_color(mods.pack_job_running ? palette.accent.rgba() : palette.ink_muted().rgba())
                                  .child(ui::text(tr(mods.pack_job_running ? "Working" : "Done")).id("text")));
        auto first = mods.port_log.size() > mods_state::k_job_log_lines ? mods.port_log.size() - mods_state::k_job_log_lines : 0;
        for (auto i = first; i < mods.port_log.size(); ++i) {
            log = std::move(log).child(widgets::log_tail_line(mods.port_log[i], palette)
                                           .id("modpacks-log-" + std::to_string(i - first)));
        }
        page = std::move(page).child(std::move(log));
    }
    std::vector<instances::Instance const*> packs;
    for (auto const& instance : reads.shared.instances) {
        if (instance.kind == instances::InstanceKind::Pack) packs.push_back(&instance);
    }
    if (packs.empty() && mods.ports.empty()) {
        if (mods.ports_loading) return page;
        return std::move(page).child(words(reads.shared.palette, tr("No modpack imported yet: import one, or find one below."), 12.5f,
                                           FontWeight::Normal, 0.55f).id("modpacks-empty"));
    }
    for (auto const* pack : packs) {
        // The record names the version and the mods that came with the pack.
        auto record = instances::load_installed_pack(pack->folder);
        std::string mods_line;
        if (record) {
            for (auto const& mod : record->mods) mods_line += (mods_line.empty() ? "" : ", ") + mod;
        }
        auto version = record ? record->version : pack->version.value_or("");
        auto description = i18n::tr_with("{version} from Varneth's registry, its own profile: {mods}",
                                         {{"version", version}, {"mods", mods_line}});
        auto name = pack->folder.filename().string();
        auto play = widgets::button("play-pack-" + name, "Play", widgets::ButtonKind::Primary, palette);
        if (mods.pack_job_running || !reads.can_play_pack) {
            play = disabled(std::move(play), 0.4f);
        } else {
            play = std::move(play).on_click(act(link, [folder = pack->folder](ModsLink const& l) { l.window.play_pack(folder); }));
        }
        bool armed = mods.pack_pending_removal == "varneth:" + name;
        auto remove = widgets::button("remove-pack-" + name, armed ? "Remove for good" : "Remove",
                                      armed ? widgets::ButtonKind::Secondary : widgets::ButtonKind::Ghost, palette);
        if (armed) remove = std::move(remove).text_color(palette.danger.rgba());
        if (mods.pack_job_running) {
            remove = disabled(std::move(remove), 0.4f);
        } else {
            remove = std::move(remove).on_click(act(link, [name, folder = pack->folder](ModsLink const& l) {
                auto context = l.window.context();
                l.change([&](mods_state::ModsPageState& m) { mods_state::remove_installed_pack_press(m, context.window, name, folder); });
            }));
        }
        page = std::move(page).child(div().id("pack-" + pack->id).flex_row().items_center().gap(12)
                                         .child(div().flex_col().gap(2).flex_1().min_w(0)
                                                    .child(words(reads.shared.palette, pack->name, 14, FontWeight::Medium, 1))
                                                    .child(words(reads.shared.palette, description, 12.5f, FontWeight::Normal, 0.55f)
                                                               .id("description")))
                                         .child(div().flex_row().gap(8).child(std::move(play)).child(std::move(remove))));
    }
    return ported_packs(reads, link, std::move(page));
}

}  // namespace varneth::mods_page::detail
