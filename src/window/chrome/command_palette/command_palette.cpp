/*
 * Builds the command palette's overlay, turns the shared state and the typed query into rows, and
 * runs the row chosen by key or click. Keys and text go to the search field; an edit resets the
 * highlight and may start a mod search, whose answer waits in the palette's state until rows are
 * next built. Rows are not stored: the highlight is a bare index into a list built anew, so it is
 * clamped after each handled key. State changes are made inside updates of the palette entity,
 * while rows, searches and chosen actions are asked of the link between updates.
 */
#include "window/chrome/command_palette/command_palette.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "cosmetic_items/game_side.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/mods/mods_state/mods_state.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/settings_page/search/search.hpp"
#include "window/kit/line_edit/pointer_selection.hpp"

namespace varneth::command_palette {

using frame::CommandPaletteState;
using frame::PaletteState;
using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// Lowercases by the root locale, so the result doesn't depend on the computer's language: under
// Turkish rules "I" would become a dotless letter and "INSTALL" would no longer match "install".
std::string lower(std::string_view text) {
    std::string out;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Compares bytes, so both sides must have gone through `lower` first. An empty needle is found in
// every text.
bool contains(std::string const& haystack, std::string const& needle) { return haystack.find(needle) != std::string::npos; }

// The Accounts section's settings that only a Microsoft account gives.
bool account_setting(std::string_view label) {
    // These are the untranslated English labels, compared before `tr` is applied. A label reworded
    // in the settings search has to be reworded here too, or its row slips past the filter.
    return label == "Sign in with Microsoft" || label == "Sign out" || label == "Play as" || label == "Skin";
}

// Those that act on a saved account: with none saved the section has nothing of theirs.
bool saved_account_setting(std::string_view label) { return label == "Sign out" || label == "Play as" || label == "Skin"; }

// The page rows of the navigation, in its order; Settings is moved last by the builder.
struct PageRow {
    // The English key; it is translated each time a row is built.
    char const* label;
    launcher::Page page;
};
// Settings has to stay the last entry: the builder skips it in its loop and then adds whatever
// stands last. With another page at the end, that page would be listed twice and Settings not at
// all.
constexpr PageRow k_page_table[] = {{i18n::tr_key("Home"), launcher::Page::Home},         {i18n::tr_key("Mods"), launcher::Page::Mods},
                                    {i18n::tr_key("Servers"), launcher::Page::Servers},   {i18n::tr_key("Wardrobe"), launcher::Page::Wardrobe},
                                    {i18n::tr_key("Versions"), launcher::Page::Versions}, {i18n::tr_key("Settings"), launcher::Page::Settings}};

// Instances the palette can play: the main one (chosen by clearing the selection) and
// folder instances (chosen by their id); ports and packs are played from their pages.
bool playable(instances::Instance const& instance) {
    return instance.kind == instances::InstanceKind::Main || instance.kind == instances::InstanceKind::Folder;
}

// No selection counts as the main instance, and a selected id that is no longer listed falls back
// to the first instance; null comes back only for an empty list. The pointer leads into
// `shared.instances` and is good only while that list is unchanged.
instances::Instance const* current_instance(shared_state::Shared const& shared) {
    auto const& list = shared.instances;
    auto id = shared.settings.instance.value_or(std::string(instances::k_main_id));
    auto found = std::find_if(list.begin(), list.end(), [&](instances::Instance const& i) { return i.id == id; });
    if (found != list.end()) return &*found;
    return list.empty() ? nullptr : &list.front();
}

}  // namespace

// Strips whitespace at both ends and keeps the case and the inner spaces, which is why the
// "Nothing matches" text can show the result as typed.
std::string trimmed(std::string_view text) {
    std::string out;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.trim().toUTF8String(out);
    return out;
}

// The one form in which queries are compared: "  Sodium " becomes "sodium". Rows and searches both
// use it, so a change of case or of outer spaces neither alters the list nor starts a search.
std::string palette_query(std::string_view text) { return lower(trimmed(text)); }

// `query` must already be in the form `palette_query` gives, since the texts are lowercased for
// the comparison but the query is not. The fixed rows and the mods are gathered first and filtered
// together; settings rows are tested one at a time as they are added. This order also decides what
// survives the limit at the end.
std::vector<PaletteEntry> palette_entries(shared_state::Shared const& shared, mods_state::ModsPageState const& mods,
                                          CommandPaletteState const& palette, std::string const& query) {
    std::vector<PaletteEntry> rows;
    auto const* current = current_instance(shared);
    for (auto const& instance : shared.instances) {
        if (!playable(instance)) continue;
        rows.push_back({i18n::tr_with("Play {name}", {{"name", instance.name}}), tr("Instance"),
                        action::PlayInstance{instance.id}});
    }
    auto page_row = [&](PageRow const& row) {
        rows.push_back({i18n::tr_with("Open {page}", {{"page", tr(row.label)}}), tr("Page"), action::OpenPage{row.page}});
    };
    for (auto const& row : k_page_table) {
        if (row.page == launcher::Page::Settings) continue;
        // The wardrobe is offered only while cosmetics are turned on.
        if (row.page == launcher::Page::Wardrobe && !cosmetic_items::cosmetics_enabled()) continue;
        page_row(row);
    }
    page_row(k_page_table[std::size(k_page_table) - 1]);
    rows.push_back({tr("New instance"), tr("Instance"), action::NewInstance{}});
    // Without any instance there is no folder to open, so the row is left out.
    if (current) {
        rows.push_back({tr("Open the game folder"), glass_toast::shorten_home_path(current->home),
                        action::OpenFolder{current->home.string()}});
    }
    // Counts characters, not bytes, so two accented letters are enough. Below two, results kept
    // from an earlier query stay hidden.
    if (auto const& open = palette.open; line_edit::count_chars(query) >= 2 && open) {
        auto instance_name = current ? current->name : std::string("Varneth");
        auto subtitle = i18n::tr_with("Mod · {instance}", {{"instance", instance_name}});
        for (auto const& mod : open->mod_results) {
            // The stored results may still be those of the previous query until the new answer
            // arrives. After "so" becomes "sod", this keeps only the old results that also fit
            // "sod".
            if (!contains(lower(mod.name), query)) continue;
            // The mods page's installed list is the one of the selected instance: the
            // search brought its target up to date.
            if (auto const* installed = mods_state::installed_entry_of(mods, mod.project)) {
                rows.push_back({i18n::tr_with("Remove {name}", {{"name", mod.name}}), subtitle,
                                action::RemoveMod{mods_state::removal_key(*installed)}});
            } else {
                rows.push_back({i18n::tr_with("Install {name}", {{"name", mod.name}}), subtitle, action::InstallMod{mod}});
            }
        }
    }
    auto matches = [&](std::string_view text) { return contains(lower(text), query); };
    if (!query.empty()) {
        // The subtitle counts as well, so in English "page" keeps all the page rows. An empty
        // query skips this filter and leaves the whole starting list.
        std::erase_if(rows, [&](PaletteEntry const& row) { return !matches(row.title) && !matches(row.subtitle); });
    }
    // Once something is typed: every section of the settings and every setting its
    // search knows, each opening Settings on itself and found by its English name too,
    // after the rest.
    auto sections = settings_page::settings_sections();
    // Asked once for the whole loop, and not at all while the query is empty, because no settings
    // rows are built then.
    bool can_sign_in = !query.empty() && launcher::can_sign_in();
    // The limit is tested between sections only, so one section's settings can still carry the
    // list past it; the resize after the loop cuts off the excess.
    for (std::uint8_t i = 0; !query.empty() && i < sections.size() && rows.size() < k_max_rows; ++i) {
        auto section = tr(sections[i].title);
        auto settings = tr("Settings");
        if (matches(section) || matches(settings) || matches(sections[i].title)) {
            // The empty label stands for the section itself rather than one of its settings.
            rows.push_back({section, settings, action::OpenSetting{i, {}}});
        }
        auto where = i18n::tr_with("Settings · {section}", {{"section", section}});
        for (auto label : settings_page::settings_search_labels(i)) {
            if (label == sections[i].title) continue;  // the section's own row
            // A copy that can't sign in offers nothing a Microsoft account does: its
            // Accounts section shows no sign-in, no account to play as and no skin. One
            // with no account saved has none to play as, sign out or dress.
            if (!can_sign_in && account_setting(label)) continue;
            if (shared.accounts.accounts.empty() && saved_account_setting(label)) continue;
            auto name = tr(label);
            // `where` holds the section's title, so typing "accounts" in English brings up that
            // section's settings even when their own names don't contain the word.
            if (matches(name) || matches(where) || matches(label)) rows.push_back({name, where, action::OpenSetting{i, label}});
        }
    }
    // Cuts from the end, so settings give way first and instances and pages last.
    if (rows.size() > k_max_rows) rows.resize(k_max_rows);
    return rows;
}

// Opening makes a new `PaletteState`, so no text, results or highlight remain from last time, and
// its `focus_pending` starts out true.
void toggle_palette(CommandPaletteState& palette, launcher::PageContext const& page) {
    if (palette.open) {
        close_palette(palette, page);
        return;
    }
    palette.open.emplace();
    page.redraw();
}

// Works on the state directly, so callers holding only the entity wrap it in an update. The
// palette's focus handle goes away with its state, hence the request to hand the focus back to the
// root. A search answer that comes in while it is closed is dropped.
void close_palette(CommandPaletteState& palette, launcher::PageContext const& page) {
    palette.open.reset();
    palette.root_focus_pending = true;
    page.redraw();
}

// Closes the palette in an update that has ended before the action starts, so the action finds it
// already closed and doesn't run inside that update.
void run_palette_action(PaletteLink const& link, PaletteAction const& chosen) {
    best_effort(link.palette.update([&](CommandPaletteState& palette) { close_palette(palette, link.page); }));
    // The branches have no final else: a new kind of action without a branch here still compiles,
    // and choosing its row would only close the palette.
    std::visit(
        [&](auto const& act) {
            using Kind = std::decay_t<decltype(act)>;
            if constexpr (std::is_same_v<Kind, action::OpenPage>) {
                link.switch_page(act.page);
            } else if constexpr (std::is_same_v<Kind, action::NewInstance>) {
                link.new_instance();
            } else if constexpr (std::is_same_v<Kind, action::OpenFolder>) {
                // The folder is created if it doesn't exist yet. A failure is ignored and the path
                // is passed on all the same.
                std::error_code ignored;
                std::filesystem::create_directories(act.path, ignored);
                glass_toast::show_opened_path(act.path, link.page.now());
            } else if constexpr (std::is_same_v<Kind, action::InstallMod>) {
                link.install_mod(act.mod.project);
            } else if constexpr (std::is_same_v<Kind, action::RemoveMod>) {
                link.remove_mod(act.id);
            } else if constexpr (std::is_same_v<Kind, action::PlayInstance>) {
                link.play_instance(act.id);
            } else if constexpr (std::is_same_v<Kind, action::OpenSetting>) {
                link.open_settings_at(act.section, act.label);
            }
        },
        chosen);
}

// Starts a search only for a new query of two or more characters. The decision and its bookkeeping
// share one update; the search itself is started after that update has ended.
void search_palette_mods(PaletteLink const& link) {
    auto started = link.palette.update([](CommandPaletteState& palette) -> std::optional<std::pair<std::string, std::uint64_t>> {
        if (!palette.open) return std::nullopt;
        auto query = palette_query(palette.open->field.text);
        // `last_query` is left alone when the text gets too short. Typing "so", deleting to "s"
        // and typing "so" again starts no second search, and the results of the first one show
        // again.
        if (line_edit::count_chars(query) < 2 || query == palette.open->last_query) return std::nullopt;
        palette.open->last_query = query;
        // The new number makes earlier answers stale: if "sod" was search 1 and "sodi" is search
        // 2, a late answer to 1 is refused by `take_palette_mods`.
        return std::pair{query, ++palette.open->search_generation};
    });
    // Two layers to test: the outer is empty when the update gave nothing, the inner when no
    // search is due.
    if (!started || !*started) return;
    auto const& [query, generation] = **started;
    // Install and Remove rows compare with the selected instance's installed list, which
    // the window brings up to date first; an instance that takes none of Varneth's mods
    // gets no rows for them.
    if (link.search_mods(query, generation)) return;
    // No answer will come to replace the previous query's results, so they are cleared here.
    best_effort(link.palette.update([](CommandPaletteState& palette) {
        if (palette.open) palette.open->mod_results.clear();
    }));
}

namespace {

// The open palette's query and highlighted row; none once it closed.
struct Shown {
    std::string query;
    std::size_t selected = 0;
};
// Copies the two values out, so that rows can be built after the update has ended.
std::optional<Shown> shown(PaletteLink const& link) {
    auto found = link.palette.update([](CommandPaletteState& palette) -> std::optional<Shown> {
        if (!palette.open) return std::nullopt;
        return Shown{palette_query(palette.open->field.text), palette.open->selected};
    });
    return found ? *found : std::nullopt;
}

// What every handled key ends with: the highlight kept on a row that still exists.
void clamp_selection(PaletteLink const& link) {
    auto now = shown(link);
    if (!now) return;
    auto count = link.rows(now->query).size();
    best_effort(link.palette.update([&](CommandPaletteState& palette) {
        // With 3 rows a highlight of 5 becomes 2. An empty list gives 0, which also keeps `count -
        // 1` from wrapping around.
        if (auto& open = palette.open) open->selected = count == 0 ? 0 : std::min(open->selected, count - 1);
    }));
}

// Returns whether the key or text was used up; on false nothing was changed or redrawn and the
// event may travel on.
bool apply_outcome(PaletteLink const& link, line_edit::KeyOutcome outcome) {
    using line_edit::KeyOutcome;
    switch (outcome) {
        case KeyOutcome::Ignored: return false;
        case KeyOutcome::Submit: {
            if (auto now = shown(link)) {
                auto rows = link.rows(now->query);
                // The rows are fetched anew for Enter, so the index is checked against the current
                // list. If it points past the end, or the list is empty, nothing runs and the
                // palette stays open.
                if (now->selected < rows.size()) run_palette_action(link, rows[now->selected].action);
            }
            break;
        }
        case KeyOutcome::Cancel:
            best_effort(link.palette.update([&](CommandPaletteState& palette) { close_palette(palette, link.page); }));
            break;
        case KeyOutcome::Edited:
            best_effort(link.palette.update([](CommandPaletteState& palette) {
                // New text means a different list, so the highlight returns to the first row
                // instead of staying at an index that now names something else.
                if (palette.open) palette.open->selected = 0;
            }));
            search_palette_mods(link);
            break;
        case KeyOutcome::Moved: break;
    }
    // After Cancel the palette is closed, so `shown` gives nothing and this has no effect.
    clamp_selection(link);
    link.page.redraw();
    return true;
}

// A key or typed text the open palette's field took; none while the palette is closed.
template <class F>
std::optional<line_edit::KeyOutcome> field_outcome(PaletteLink const& link, F&& edit) {
    // The field is reachable only inside the update, so `edit` runs here and only its outcome
    // leaves. "No outcome" and `Ignored` end alike for the callers: the event was not taken.
    auto outcome = link.palette.update([&](CommandPaletteState& palette) -> std::optional<line_edit::KeyOutcome> {
        if (!palette.open) return std::nullopt;
        return edit(palette.open->field);
    });
    return outcome ? *outcome : std::nullopt;
}

}  // namespace

// Up and down are taken before the field sees them and move the highlight; other keys go to the
// field. The highlight stops at both ends and doesn't wrap.
bool palette_key_down(PaletteLink const& link, ui::KeyDownEvent const& key, ui::WindowOps& ops) {
    if (key.key == "up" || key.key == "down") {
        auto moved = link.palette.update([&](CommandPaletteState& palette) {
            auto& open = palette.open;
            if (!open) return false;
            if (key.key == "up") {
                open->selected = open->selected == 0 ? 0 : open->selected - 1;
            } else if (open->selected < SIZE_MAX) {
                // May step one past the last row, since the row count isn't known here: with 4
                // rows, down on index 3 gives 4 and `clamp_selection` brings it back to 3.
                ++open->selected;
            }
            return true;
        });
        if (!moved || !*moved) return false;
        clamp_selection(link);
        link.page.redraw();
        return true;
    }
    auto outcome = field_outcome(link, [&](line_edit::LineEdit& field) { return field.handle_key(key, ops); });
    return outcome && apply_outcome(link, *outcome);
}

// Typed text takes the same way as keys through `apply_outcome`, so it too resets the highlight
// and may start a search.
bool palette_text_input(PaletteLink const& link, std::string_view text) {
    auto outcome = field_outcome(link, [&](line_edit::LineEdit& field) { return field.handle_text(text); });
    return outcome && apply_outcome(link, *outcome);
}

namespace {

Element palette_row(PaletteEntry const& row, std::size_t index, bool selected, PaletteLink const& link) {
    // A copy for the click handler: `row` belongs to a list that is gone once the overlay is
    // built.
    auto chosen = row.action;
    return div().id(ui::ElementId("palette-row", index)).flex_row().items_center().justify_between().gap(16).h(44).px(12)
        .rounded(12).cursor_pointer().bg(selected ? glass_ui::ink(0.1f) : ui::Rgba{})
        .on_hover([state = link.palette, index](ui::HoverEvent const& hover, ui::EventContext& context) {
            // Leaving a row changes nothing, so the highlight stays on the last row pointed at.
            // Pointer and arrow keys move the same index.
            if (!hover.hovered) return;
            auto changed = state.update([&](CommandPaletteState& palette) {
                if (!palette.open || palette.open->selected == index) return false;
                palette.open->selected = index;
                return true;
            });
            // Redraws only when the highlight really moved to another row.
            if (changed && *changed) context.window().refresh();
        })
        .on_click([link, chosen](ui::ClickEvent const&, ui::EventContext& context) {
            run_palette_action(link, chosen);
            context.window().refresh();
        })
        .child(glass_ui::text(row.title, 14, FontWeight::Normal, 1).min_w(0).whitespace_nowrap().overflow_x_hidden())
        .child(glass_ui::text(row.subtitle, 13, FontWeight::Normal, 0.5f).flex_grow_0().flex_shrink_0());
}

Element search_row(PaletteState const& open, shared_state::Shared const& shared, PaletteLink const& link, ui::Window& window) {
    bool focused = window.focused() == open.focus;
    auto* ops = link.page.ops;
    return div().id("palette-search").track_focus(open.focus).flex_row().items_center().gap(12).h(48).px(12)
        .cursor(ui::Cursor::IBeam).font_family("Geist").text_size(15).text_color(glass_ui::ink(1))
        .on_key_down([link, ops](ui::KeyDownEvent const& key, ui::EventContext& context) {
            // Stands in when the page gives no window operations, so that keys can be handled
            // without them.
            ui::RecordingWindowOps fallback;
            // A key the palette doesn't use is left to travel on to other handlers.
            if (!palette_key_down(link, key, ops ? *ops : fallback)) return;
            context.stop_propagation();
            context.window().refresh();
        })
        .on_text_input([link](ui::TextInputEvent const& typed, ui::EventContext& context) {
            if (!palette_text_input(link, typed.text)) return;
            context.stop_propagation();
            context.window().refresh();
        })
        .child(ui::icon("icons/glass/search-01.svg").size(20).flex_shrink_0().text_color(glass_ui::ink(0.55f)))
        .child(line_edit::pointer_selection(
            div().id("palette-field").flex_1().min_w(0).overflow_hidden().child(
                line_edit::field(open.field, shared.palette, focused, line_edit::SelectAllShown::No, line_edit::Secret::No,
                                 tr("Play, install a mod, open a page"))),
            [state = link.palette]() -> line_edit::LineEdit* {
                // The state outlives the event the pointer delivers; none once the palette closed.
                auto field = state.update([](CommandPaletteState& palette) -> line_edit::LineEdit* {
                    return palette.open ? &palette.open->field : nullptr;
                });
                return field ? *field : nullptr;
            }))
        .child(glass_ui::text(tr("Esc"), 12, FontWeight::Normal, 0.4f));
}

}  // namespace

// Call only while the palette is open: `open` is dereferenced without a test.
Element palette_overlay(CommandPaletteState const& palette, shared_state::Shared const& shared, mods_state::ModsPageState const& mods,
                        PaletteLink const& link, ui::Window& window) {
    auto const& open = *palette.open;
    auto viewport = window.viewport();
    // Enter picks by index from `link.rows`, so that list and this one must agree in content and
    // order, or Enter would run a row other than the highlighted one.
    auto rows = palette_entries(shared, mods, palette, palette_query(open.field.text));
    Element listing;
    if (rows.empty()) {
        listing = glass_ui::text(14, FontWeight::Normal, 0.6f).id("palette-empty").py(16).px(12).child(
            ui::text(i18n::tr_with("Nothing matches “{query}”.", {{"query", trimmed(open.field.text)}})).id("text"));
    } else {
        // At a window height of 900 the list grows to 450 at most and scrolls beyond that.
        listing = div().id("palette-list").flex_col().pt(4).max_h(viewport.height * 0.5f).overflow_y_scroll();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            listing = std::move(listing).child(palette_row(rows[i], i, i == open.selected, link));
        }
    }
    auto close = [state = link.palette, page = link.page](ui::MouseDownEvent const&, ui::EventContext& context) {
        best_effort(state.update([&](CommandPaletteState& shown) { close_palette(shown, page); }));
        context.stop_propagation();
        context.window().refresh();
    };
    // Leaves 16 free on each side of a narrow window: a width of 500 gives a panel of 468, while
    // 1200 gives the full 560. The panel stops left presses on itself from travelling further.
    auto panel = glass_ui::dialog_panel(20).id("palette").relative().w(std::min(viewport.width - 32, 560.0f)).p(8)
                     .on_mouse_down(ui::MouseButton::Left,
                                    [](ui::MouseDownEvent const&, ui::EventContext& context) { context.stop_propagation(); })
                     .child(search_row(open, shared, link, window).relative())
                     .child(std::move(listing).relative());
    // The order of the children is the stacking: backdrop, then the fill, then the panel above
    // both. Closing hangs on the fill alone, so a left press beside the panel closes the palette;
    // presses of other buttons are just stopped at the outer element, which keeps them from
    // handlers further out.
    return div().id("palette-scrim").absolute().top(0).left(0).size_full().flex_row().justify_center().items_start()
        .pt(viewport.height * 0.14f)
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& context) { context.stop_propagation(); })
        .child(div().absolute().top(0).left(0).size_full().child(scenery::glass::backdrop_layer(0)))
        .child(div().id("palette-scrim-fill").absolute().top(0).left(0).size_full().bg(glass_ui::scrim_colour())
                   .on_mouse_down(ui::MouseButton::Left, close))
        .child(std::move(panel));
}

}  // namespace varneth::command_palette
