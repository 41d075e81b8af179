// The installed mods tab: the names as they are read, then a row per mod the filter
// keeps, built near the view only. Glass: a header with the count, the filter, "Update
// all", "Remove missing" and "Find mods", and the mods the native build left out.
// Blocks: the bulk changes and "Add mods" at the tab strip's end, and one panel titled
// by what the mods are made for, holding the filter and the list.
#include <algorithm>
#include <memory>

#include "base/text.hpp"
#include "base/unicode.hpp"
#include "ui/virtual_list.hpp"
#include "game/instances/change_losses.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/home.hpp"
#include "window/home/instance_tabs/pieces.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::instance_tabs::detail {

namespace {

// The installed mods the tab shows, by index in list order: every one for an empty
// query, else those whose lower-cased name holds the (lower-cased) query.
std::vector<std::size_t> filtered_installed(std::vector<tab_state::InstalledMod> const& mods, std::string const& query) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < mods.size(); ++i) {
        if (query.empty() || base::unicode::lower(mods[i].name, base::unicode::LowerRules::Root).find(query) != std::string::npos) {
            shown.push_back(i);
        }
    }
    return shown;
}

// Glass: one row per mod the native build the instance plays left out, with why and,
// when an installed row is the mod the build knows by that name, "Switch off". The
// rows sit together in one faint section.
std::optional<Element> left_out_rows(TabLook const& look, NativeFacts const& facts) {
    if (!look.glass || facts.left_out.empty()) return std::nullopt;
    auto const& mods = look.tabs.instance_mods.mods;
    auto section = div().id("left-out-mods").flex_col().gap(12).p(12).rounded(14).w_full().bg(glass_ui::ink(0.04f));
    for (auto const& item : facts.left_out) {
        auto match = std::find_if(mods.begin(), mods.end(), [&](auto const& mod) { return tab_state::native_key(mod) == item.key; });
        auto row = div().flex_row().items_center().gap(12).w_full().child(
            glass_ui::text(item.text, 13, FontWeight::Normal, 1).text_color(look.palette.warning.rgba()).flex_1().min_w(0));
        if (match != mods.end()) {
            // Every match is installed here, so switching it off never installs anything.
            row = std::move(row).child(look.button("left-off-" + item.key, "Switch off", false, false,
                                                   [target = mods_target(look.shared), mod = *match](TabsState& tabs, Answers const& answers) {
                                                       switch_off_left_out(tabs, answers, target, mod);
                                                   }));
        }
        section = std::move(section).child(std::move(row));
    }
    return section;
}

// "Find mods": the Mods page.
Element find_mods_button(TabLook const& look, std::string const& id) {
    Element out = look.glass ? glass_ui::soft_button(id, std::string("plus-sign"), tr("Find mods"), 36, look.palette)
                             : widgets::button(id, "Add mods", widgets::ButtonKind::Secondary, look.palette);
    return std::move(out).on_click(tabs_click(look.link, [find = look.tabs_window.find_mods] { find(); }));
}

// A bulk button of the header.
template <class F>
Element bulk_button(TabLook const& look, std::string const& id, std::string label, F body) {
    return widgets::secondary_action(id, std::move(label), look.palette).on_click(tabs_click(look.link, std::move(body)));
}

}  // namespace

bool content_busy(mods_state::ModsPageState const& mods) { return mods.installing_id.has_value() || mods.removing; }

namespace {

// The bulk changes of the installed mods, each offered only while it has something to
// do and nothing else changes the mods.
struct BulkButtons {
    std::optional<Element> remove_missing;
    std::optional<Element> update_all;
};

BulkButtons bulk_buttons(TabLook const& look, ModsReads const& reads) {
    auto const& state = look.tabs.instance_mods;
    BulkButtons out;
    if (content_busy(reads.mods)) return out;
    auto missing = std::count_if(state.mods.begin(), state.mods.end(), [](auto const& mod) { return mod.missing; });
    if (missing > 0 && !state.working) {
        out.remove_missing = bulk_button(look, "instance-mods-remove-missing",
                                         i18n::tr_with("Remove missing ({count})", {{"count", std::to_string(missing)}}),
                                         [](TabsState& tabs, Answers const& answers) { remove_missing_mods(tabs, answers); });
    }
    auto updates = reads.updates ? mods_state::updatable_items(*reads.updates).size() : 0;
    if (updates > 0) {
        out.update_all = bulk_button(look, "instance-mods-update-all",
                                     i18n::tr_with("Update all ({count})", {{"count", std::to_string(updates)}}),
                                     [update = look.tabs_window.update_all_mods] { update(); });
    }
    return out;
}

// The names a running read has delivered so far, one padded line each.
Element reading_names(TabLook const& look) {
    auto const& state = look.tabs.instance_mods;
    auto const& names = state.reading_names;
    std::vector<std::size_t> none;
    auto rows = ui::virtual_list(state.list, look.nav.content_scroll, names.size(), none,
                                 [&look, &names](std::size_t i) {
                                     return div().py(4).px(18).child(look.caption(i < names.size() ? names[i] : std::string()));
                                 },
                                 0);
    return div().flex_col().w_full().child(std::move(rows));
}

// The mods the filter keeps, in list order, built near the view only; none when no mod
// matches.
// The filter: trimmed, lower-cased, matched inside the lower-cased names.
std::string filter_query(std::string_view text) {
    return base::unicode::lower(base::trim_white_space(text), base::unicode::LowerRules::Root);
}

std::optional<Element> filtered_rows(TabLook const& look, ModsReads const& reads, Borrowed& borrowed) {
    auto const& state = look.tabs.instance_mods;
    auto shown = std::make_shared<std::vector<std::size_t>>(filtered_installed(state.mods, filter_query(reads.filter)));
    if (shown->empty()) return std::nullopt;
    // A mod whose menu or question is open stays built wherever it is.
    std::vector<std::size_t> keep;
    auto const& open_menu = look.nav.open_menu;
    auto const& route_menu = reads.native.native.route_menu_key;
    for (std::size_t at = 0; at < shown->size(); ++at) {
        auto const& mod = state.mods[(*shown)[at]];
        bool menu = open_menu && (open_menu->starts_with("mod-menu:" + mod.path) || *open_menu == "mod-remove:" + mod.path);
        if (menu || (route_menu && route_menu == tab_state::native_key(mod))) keep.push_back(at);
    }
    // The rows are built inside this call, while the frame's state stands still.
    auto rows = ui::virtual_list(state.list, look.nav.content_scroll, shown->size(), keep,
                                 [&look, &reads, &borrowed, shown](std::size_t at) {
                                     auto const& mods = look.tabs.instance_mods.mods;
                                     if (at >= shown->size() || (*shown)[at] >= mods.size()) return div();
                                     auto i = (*shown)[at];
                                     return mod_row(look, reads, borrowed, mods[i]);
                                 },
                                 8);
    return div().flex_col().w_full().child(std::move(rows));
}

// Blocks: the panel's title names what the instance's mods are made for.
std::string blocks_mods_title(shared_state::Shared const& shared) {
    auto const* entry = home::selected_entry(shared);
    if (entry && entry->java && entry->java->loader) {
        return i18n::tr_with("{loader} mods", {{"loader", std::string(instances::loader_display_name(entry->java->loader->kind))}});
    }
    return tr("Varneth mods");
}

// Blocks: one panel holding the title and the filter, then the mods or the line that
// says why there are none.
Element blocks_mods_content(TabLook const& look, ModsReads const& reads, Borrowed& borrowed) {
    auto const& state = look.tabs.instance_mods;
    auto message = [&look](char const* text) { return look.caption(tr(text)).px(18).py(16); };
    auto header = div().id("installed-mods-header").flex_row().items_center().justify_between().gap(16).py(14).px(18).w_full()
                      .child(look.title(blocks_mods_title(look.shared)).flex_1().min_w(0))
                      .child(take_field(borrowed, line_edit::Field::InstalledFilter));
    auto body = div().flex_col().w_full();
    if (!state.loaded) {
        body = std::move(body).child(message("Reading the mods\u2026")).child(reading_names(look));
    } else if (state.mods.empty()) {
        body = std::move(body).child(message("No mods yet: Add mods finds some for this instance."));
    } else if (auto rows = filtered_rows(look, reads, borrowed)) {
        body = std::move(body).child(std::move(*rows));
    } else {
        body = std::move(body).child(message("No mod matches."));
    }
    return div().id("installed-mods").flex_col().gap(8).w_full().child(look.notice(state.notice))
        .child(blocks::panel(look.palette).flex_col().w_full().child(std::move(header)).child(std::move(body)));
}

}  // namespace

Element mods_toolbar(TabLook const& look, ModsReads const& reads) {
    auto bulk = bulk_buttons(look, reads);
    auto bar = div().flex_row().items_center().gap(8);
    if (bulk.remove_missing) bar = std::move(bar).child(std::move(*bulk.remove_missing));
    if (bulk.update_all) bar = std::move(bar).child(std::move(*bulk.update_all));
    return std::move(bar).child(find_mods_button(look, "instance-mods-add"));
}

Element mods_content(TabLook const& look, ModsReads const& reads, Borrowed& borrowed) {
    if (!look.glass) return blocks_mods_content(look, reads, borrowed);
    auto const& state = look.tabs.instance_mods;
    auto const* selected = home::selected_entry(look.shared);
    std::string name = selected ? selected->name : std::string();
    auto column = div().id("installed-mods").flex_col().gap(8).w_full().child(look.notice(state.notice));
    // Reading: the names come in one by one; nothing else yet.
    if (!state.loaded) return std::move(column).child(look.empty(tr("Reading the mods\u2026"))).child(reading_names(look));
    if (state.mods.empty()) {
        return std::move(column)
            .child(look.empty(i18n::tr_with("No mods in {name} yet.", {{"name", name}})))
            // Under the sentence, on its left edge.
            .child(div().flex_row().w_full().px(12).child(find_mods_button(look, "instance-mods-find")));
    }
    auto count = state.mods.size();
    auto caption = count == 1 ? i18n::tr_with("1 mod in {name}", {{"name", name}})
                              : i18n::tr_with("{count} mods in {name}", {{"count", std::to_string(count)}, {"name", name}});
    auto bulk = bulk_buttons(look, reads);
    auto controls = div().flex_row().flex_wrap().justify_end().items_center().gap(8).shrink(1).min_w(0)
                        .child(take_field(borrowed, line_edit::Field::InstalledFilter));
    if (bulk.update_all) controls = std::move(controls).child(std::move(*bulk.update_all));
    if (bulk.remove_missing) controls = std::move(controls).child(std::move(*bulk.remove_missing));
    controls = std::move(controls).child(find_mods_button(look, "instance-mods-add"));
    column = std::move(column).child(div().id("installed-mods-header").flex_row().items_center().justify_between().gap(12).w_full()
                                         .child(look.caption(std::move(caption)).flex_1().min_w(0))
                                         .child(std::move(controls)));
    if (auto left_out = left_out_rows(look, reads.facts)) column = std::move(column).child(std::move(*left_out));
    auto rows = filtered_rows(look, reads, borrowed);
    return std::move(column).child(rows ? std::move(*rows) : look.empty(tr("No mod matches.")));
}

void borrow_mods_fields(line_edit::TextFields const& fields, palette::Palette const& palette, launcher::PageContext const& page,
                        ui::Window& window, Borrowed& borrowed) {
    borrowed.fields.emplace(line_edit::Field::InstalledFilter,
                            launcher::text_input(fields, palette, page, line_edit::Field::InstalledFilter, "Filter installed", window,
                                                 palette.metrics().filter_field_width));
}

}  // namespace varneth::instance_tabs::detail

namespace varneth::instance_tabs {

void settle_mods_filter(TabsState& tabs, line_edit::TextFields const& fields) {
    auto& state = tabs.instance_mods;
    if (!state.loaded || state.mods.empty()) return;
    auto query = detail::filter_query(fields.text(line_edit::Field::InstalledFilter));
    // Another set of matches is laid out anew; a keystroke that keeps both is not.
    std::pair<std::size_t, std::string> memo{detail::filtered_installed(state.mods, query).size(), query};
    if (memo != state.filter_memo) {
        state.filter_memo = std::move(memo);
        ui::reset_list(state.list);
    }
}

}  // namespace varneth::instance_tabs
