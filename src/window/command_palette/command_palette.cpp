/*
 * Turns the launcher's state and the typed text into a list of rows, and runs the row the user
 * picks. The list isn't stored: drawing, Enter and the clamping of the highlight each call
 * `palette_entries` anew, and `selected` is an index into that result, which is why it is clamped
 * after a handled key. An edit resets the highlight and may start a mod search, whose answer comes
 * back later through the launcher's messages. Picking a row closes the palette first and then acts
 * on the launcher. The drawn elements reach the state through handles, since they can outlive it.
 */
#include "window/command_palette/command_palette.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cosmetic_items/game_side.hpp"
#include "services/i18n/i18n.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/instances_page/instances_page.hpp"
#include "window/line_edit/line_edit.hpp"
#include "window/mods_state/mods_state.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/settings_page/search/search.hpp"
#include "window/line_edit/pointer_selection.hpp"

namespace varneth::command_palette {

using frame::CommandPaletteState;
using frame::PaletteState;
using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

std::string lower(std::string_view text) {
    std::string out;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Compares exactly, so both sides have to be lowercased before the call. An empty needle is found
// in every haystack.
bool contains(std::string const& haystack, std::string const& needle) { return haystack.find(needle) != std::string::npos; }

// The page rows of the navigation, in its order; Settings is moved last by the builder.
struct PageRow {
    // The untranslated key, which lets the table be constexpr; `palette_entries` translates it
    // while building the row.
    char const* label;
    std::uint8_t page;
};
// Settings has to stay the last entry: `palette_entries` skips it by its page in the loop and then
// takes the table's last element to add it after the others.
constexpr PageRow k_page_table[] = {{i18n::tr_key("Home"), launcher::Home},         {i18n::tr_key("Mods"), launcher::Mods},
                                    {i18n::tr_key("Servers"), launcher::Servers},   {i18n::tr_key("Wardrobe"), launcher::Wardrobe},
                                    {i18n::tr_key("Versions"), launcher::Versions}, {i18n::tr_key("Settings"), launcher::SettingsPage}};

// Instances the palette can play: the main one (chosen by clearing the selection) and
// folder instances (chosen by their id); ports and packs are played from their pages.
bool playable(instances::Instance const& instance) {
    return instance.kind == instances::InstanceKind::Main || instance.kind == instances::InstanceKind::Folder;
}

// An unset selection means the main instance. An id that isn't in the list falls back to the first
// instance, so the result is null only for an empty list. The pointer leads into
// `shared.instances` and holds only until that list changes.
instances::Instance const* current_instance(Launcher const& launcher) {
    auto const& list = launcher.shared.instances;
    auto id = launcher.shared.settings.instance.value_or(std::string(instances::k_main_id));
    auto found = std::find_if(list.begin(), list.end(), [&](instances::Instance const& i) { return i.id == id; });
    if (found != list.end()) return &*found;
    return list.empty() ? nullptr : &list.front();
}

// An install or removal the mods page refused says why where the user is: the palette
// may have been opened on any page.
void toast_refusal(Launcher& launcher) {
    auto const& mods = launcher.mods.read();
    // No message means the mods page accepted the action. Callers clear the message before they
    // act, otherwise one left from earlier would be shown as the reason for this refusal.
    if (!mods.page_message) return;
    // A toast is one line: a failure's own words go to standard error.
    if (mods.page_message_details && mods.page_message_details->sentence == *mods.page_message) {
        // Printed only if the details belong to the very sentence being shown, so the words of
        // another failure aren't logged beside this message.
        std::fprintf(stderr, "%s\n", mods.page_message_details->text.c_str());
    }
    glass_toast::show(*mods.page_message, launcher.now());
}

// Looks the instance up by id again, because the row may be older than the list. The steps then
// build on each other: select, save, go to the home page, refresh the version, and only then play.
void play_instance(Launcher& launcher, std::string const& id) {
    // An instance another program deleted since the palette was filled is not selected.
    launcher::check_records(launcher);
    auto const& list = launcher.shared.instances;
    auto found = std::find_if(list.begin(), list.end(), [&](instances::Instance const& i) { return i.id == id; });
    if (found == list.end()) return;
    instances_page::close_instance_form(launcher.instance_form);
    // Taken while `found` still points into a list nothing has touched; the calls between here and
    // its use work on the launcher as a whole.
    bool java = found->is_java();
    if (found->kind == instances::InstanceKind::Main) {
        // The main instance is stored as no selection at all, which `current_instance` reads back
        // as the main id.
        launcher.shared.settings.instance.reset();
    } else {
        launcher.shared.settings.instance = found->id;
    }
    launcher.commit_settings();
    launcher.switch_page(launcher::Home);
    // Has to run before the test below: until then `selected_version` can still be the one of the
    // instance selected before, and the wrong answer would decide whether to play.
    launcher::refresh_selected_version(launcher);
    // Play itself stays silent while a play starts, a game runs or the version's data
    // is not ready; without an installed version the user lands on home with the
    // instance selected.
    if (java || launcher.shared.selected_version) launcher.play();
}

}  // namespace

// Strips white space from both ends only; inner spaces and letter case stay. That makes it fit for
// showing the text back to the user, as the "Nothing matches" line does.
std::string trimmed(std::string_view text) {
    std::string out;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.trim().toUTF8String(out);
    return out;
}

// The form that rows are compared with: "  Play Main " becomes "play main". Text made of spaces
// alone becomes empty, which turns the filter off and shows the default rows.
std::string palette_query(std::string_view text) { return lower(trimmed(text)); }

// `query` must come from `palette_query`: the row texts are lowercased here but the query is not,
// so a capital letter in it would match nothing. Rows are gathered in a fixed order (instances,
// pages, new instance, folder, mods), filtered, followed by the settings and cut to `k_max_rows`.
// Since the cut is at the end, settings are the first to go.
std::vector<PaletteEntry> palette_entries(Launcher const& launcher, std::string const& query) {
    std::vector<PaletteEntry> rows;
    auto const* current = current_instance(launcher);
    for (auto const& instance : launcher.shared.instances) {
        if (!playable(instance)) continue;
        // The action carries the id, not a position or pointer, so it stays usable if the instance
        // list changes before the row is picked.
        rows.push_back({i18n::tr_with("Play {name}", {{"name", instance.name}}), tr("Instance"),
                        action::PlayInstance{instance.id}});
    }
    auto page_row = [&](PageRow const& row) {
        rows.push_back({i18n::tr_with("Open {page}", {{"page", tr(row.label)}}), tr("Page"), action::OpenPage{row.page}});
    };
    for (auto const& row : k_page_table) {
        if (row.page == launcher::SettingsPage) continue;
        // The wardrobe is offered only while cosmetics are turned on.
        if (row.page == launcher::Wardrobe && !cosmetic_items::cosmetics_enabled()) continue;
        page_row(row);
    }
    page_row(k_page_table[std::size(k_page_table) - 1]);
    rows.push_back({tr("New instance"), tr("Instance"), action::NewInstance{}});
    // Without any instance there is no folder to open. `current` may also be an instance that has
    // no Play row above, as this step doesn't ask whether it is playable.
    if (current) {
        // The subtitle is the shortened path for reading; the action keeps the full one.
        rows.push_back({tr("Open the game folder"), glass_toast::shorten_home_path(current->home),
                        action::OpenFolder{current->home.string()}});
    }
    // The same two-character minimum as in `search_palette_mods`. Results of an earlier, longer
    // query are still held after the text shrinks to one character, and this keeps them out of the
    // list.
    if (auto const& open = launcher.command_palette.read().open; line_edit::count_chars(query) >= 2 && open) {
        auto instance_name = current ? current->name : std::string("Varneth");
        auto subtitle = i18n::tr_with("Mod · {instance}", {{"instance", instance_name}});
        for (auto const& mod : open->mod_results) {
            // The held results can come from the previous query until the new answer arrives, so
            // each name is checked against the text as it is now.
            if (!contains(lower(mod.name), query)) continue;
            // The mods page's installed list is the one of the selected instance: the
            // search brought its target up to date.
            if (auto const* installed = mods_state::installed_entry_of(launcher.mods.read(), mod.project)) {
                rows.push_back({i18n::tr_with("Remove {name}", {{"name", mod.name}}), subtitle,
                                action::RemoveMod{mods_state::removal_key(*installed)}});
            } else {
                rows.push_back({i18n::tr_with("Install {name}", {{"name", mod.name}}), subtitle, action::InstallMod{mod}});
            }
        }
    }
    auto matches = [&](std::string_view text) { return contains(lower(text), query); };
    if (!query.empty()) {
        // A row stays if its title or its subtitle matches. In English, "folder" keeps "Open the
        // game folder", while "instance" also keeps the Play rows, through their subtitle.
        std::erase_if(rows, [&](PaletteEntry const& row) { return !matches(row.title) && !matches(row.subtitle); });
    }
    // Once something is typed: every section of the settings and every setting its
    // search knows, each opening Settings on itself and found by its English name too,
    // after the rest.
    auto sections = settings_page::settings_sections();
    // Asked only once something is typed; without a query the loop below doesn't run and the
    // answer isn't needed.
    bool can_sign_in = !query.empty() && launcher::can_sign_in();
    // The row limit is tested once per section, so the settings of one section can run past it;
    // the resize at the end cuts the surplus.
    for (std::uint8_t i = 0; !query.empty() && i < sections.size() && rows.size() < k_max_rows; ++i) {
        auto section = tr(sections[i].title);
        auto settings = tr("Settings");
        // Typing the word "Settings" lists each section reached before the limit. The untranslated
        // title is tried as well, for users who know the English name.
        if (matches(section) || matches(settings) || matches(sections[i].title)) {
            // The empty label stands for the section as a whole rather than one setting in it.
            rows.push_back({section, settings, action::OpenSetting{i, {}}});
        }
        auto where = i18n::tr_with("Settings · {section}", {{"section", section}});
        for (auto label : settings_page::settings_search_labels(i)) {
            if (label == sections[i].title) continue;  // the section's own row
            // A copy that can't sign in offers neither signing in nor out.
            if (!can_sign_in && (label == "Sign in with Microsoft" || label == "Sign out")) continue;
            auto name = tr(label);
            // Because `where` holds the section's name, typing that name brings up the settings
            // inside it too, not just the section's own row.
            if (matches(name) || matches(where) || matches(label)) rows.push_back({name, where, action::OpenSetting{i, label}});
        }
    }
    if (rows.size() > k_max_rows) rows.resize(k_max_rows);
    return rows;
}

void toggle_palette(Launcher& launcher) {
    if (launcher.command_palette.read().open) {
        close_palette(launcher);
        return;
    }
    // Creates a fresh value, so the palette opens with nothing left of the last text, highlight or
    // results.
    launcher.command_palette.update([](CommandPaletteState& palette) { palette.open.emplace(); });
    launcher.context.redraw();
}

// Resetting the optional destroys the field, the results and the search state together. A
// reference taken from `open` before this call must not be used after it.
void close_palette(Launcher& launcher) {
    launcher.command_palette.update([](CommandPaletteState& palette) {
        palette.open.reset();
        palette.root_focus_pending = true;
    });
    launcher.context.redraw();
}

// `chosen` must not live inside the palette's state, which the first line destroys; callers pass
// an action from a local list or from a click handler's own copy. Closing first also means that a
// branch which returns early, such as a refused install, still leaves the palette closed.
void run_palette_action(Launcher& launcher, PaletteAction const& chosen) {
    close_palette(launcher);
    // The branches are tested by type with no final else, so an action type added to the variant
    // without a branch here compiles and does nothing when picked.
    std::visit(
        [&](auto const& act) {
            using Kind = std::decay_t<decltype(act)>;
            if constexpr (std::is_same_v<Kind, action::OpenPage>) {
                launcher.switch_page(act.page);
            } else if constexpr (std::is_same_v<Kind, action::NewInstance>) {
                instances_page::open_instance_form(instances_page::instances_parts(launcher), std::nullopt);
            } else if constexpr (std::is_same_v<Kind, action::OpenFolder>) {
                std::error_code ignored;
                // A folder that exists already is no error, and a failure to create one is passed
                // over: the path is handed on for opening either way.
                std::filesystem::create_directories(act.path, ignored);
                glass_toast::show_opened_path(act.path, launcher.now());
            } else if constexpr (std::is_same_v<Kind, action::InstallMod>) {
                // The mods page passes over an install while its job runs, which it
                // shows; the palette may be open on any page, so it says why.
                if (launcher.mods.read().installing_id || launcher.mods.read().removing) {
                    glass_toast::show(std::string(i18n::tr("Wait for the current operation to finish.")), launcher.now());
                    return;
                }
                // The target is brought up to date before the install so that it goes to the
                // instance selected now. The message is cleared in the same step, so whatever
                // `toast_refusal` finds afterwards comes from this install.
                launcher.mods.update([&](mods_state::ModsPageState& m) {
                    mods_state::sync_mods_target(m, launcher::mods_context(launcher));
                    m.page_message.reset();
                });
                launcher::install_item(launcher, act.mod.project);
                toast_refusal(launcher);
            } else if constexpr (std::is_same_v<Kind, action::RemoveMod>) {
                // The row itself was the user's choice: the mods page's two-step removal
                // is armed and confirmed at once.
                launcher.mods.update([&](mods_state::ModsPageState& m) {
                    mods_state::sync_mods_target(m, launcher::mods_context(launcher));
                    m.page_message.reset();
                    m.armed_removal = act.id;
                    mods_state::confirm_remove(m, launcher::mods_context(launcher), act.id);
                });
                toast_refusal(launcher);
            } else if constexpr (std::is_same_v<Kind, action::PlayInstance>) {
                play_instance(launcher, act.id);
            } else if constexpr (std::is_same_v<Kind, action::OpenSetting>) {
                launcher::open_settings_at(launcher, act.section, act.label);
            }
        },
        chosen);
}

// Starts a search only for a query of two or more characters that differs from the last one.
// Adding a space at the end changes the field but not the trimmed query, so it starts nothing.
void search_palette_mods(Launcher& launcher) {
    auto const& shown = launcher.command_palette.read().open;
    if (!shown) return;
    auto query = palette_query(shown->field.text);
    if (line_edit::count_chars(query) < 2 || query == shown->last_query) return;
    // Records the query before the search begins, so the same text doesn't start a second one, and
    // returns the raised generation. That number goes along with the request and marks which
    // search an answer belongs to.
    auto generation = launcher.command_palette.update([&](CommandPaletteState& palette) {
        palette.open->last_query = query;
        return ++palette.open->search_generation;
    });
    // Install and Remove rows compare with the selected instance's installed list.
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::sync_mods_target(m, launcher::mods_context(launcher));
    });
    // Varneth's mods don't go into a Minecraft: Java Edition instance: no rows for them.
    if (launcher.mods.read().target) {
        launcher.command_palette.update([](CommandPaletteState& palette) {
            // Results found earlier for another instance are dropped as well, or their rows would
            // stay in the list.
            if (palette.open) palette.open->mod_results.clear();
        });
        return;
    }
    // The service may be unset, and then the palette simply offers no new mods. Nothing is
    // returned here: the service gets the launcher's message sender for its answer.
    if (auto const& search = launcher.context.services.search_mods) search(query, generation, launcher.message_sender());
}

namespace {

// What every handled key ends with: the highlight kept on a row that still exists.
void clamp_selection(Launcher& launcher) {
    auto const& shown = launcher.command_palette.read().open;
    if (!shown) return;
    // Built before the update below, because `palette_entries` reads the palette's state itself.
    auto rows = palette_entries(launcher, palette_query(shown->field.text));
    launcher.command_palette.update([&](CommandPaletteState& palette) {
        auto& open = palette.open;
        // With 5 rows a highlight of 7 becomes 4. The empty list needs its own case, since size()
        // - 1 on an unsigned zero would wrap to a huge number and leave the highlight where it
        // was.
        open->selected = rows.empty() ? 0 : std::min(open->selected, rows.size() - 1);
    });
}

// Returns whether the input was used, which the event handlers turn into stopping the event. Both
// callers have checked that the palette is open, so the cases may dereference `open`. After Submit
// or Cancel it may be closed; `clamp_selection` then returns at once.
bool apply_outcome(Launcher& launcher, line_edit::KeyOutcome outcome) {
    using line_edit::KeyOutcome;
    switch (outcome) {
        case KeyOutcome::Ignored: return false;
        case KeyOutcome::Submit: {
            auto const& open = launcher.command_palette.read().open;
            // Rebuilt in the same way as for drawing, so `selected` means the row that is
            // highlighted. Being a local list, it also keeps the action alive while the palette
            // closes.
            auto rows = palette_entries(launcher, palette_query(open->field.text));
            // With no rows, 0 < 0 is false: Enter runs nothing and the palette stays open.
            if (open->selected < rows.size()) run_palette_action(launcher, rows[open->selected].action);
            break;
        }
        case KeyOutcome::Cancel: close_palette(launcher); break;
        case KeyOutcome::Edited:
            // A changed text gives other rows, so the old position would point at an unrelated
            // one.
            launcher.command_palette.update([](CommandPaletteState& palette) { palette.open->selected = 0; });
            search_palette_mods(launcher);
            break;
        case KeyOutcome::Moved: break;
    }
    clamp_selection(launcher);
    launcher.context.redraw();
    return true;
}

}  // namespace

// Up and down are handled before the field sees them; other keys go to the field, and its outcome
// decides what follows. False means the palette is closed or the key wasn't used, and the caller
// lets the event travel on.
bool palette_key_down(Launcher& launcher, ui::KeyDownEvent const& key, ui::WindowOps& ops) {
    if (!launcher.command_palette.read().open) return false;
    if (key.key == "up" || key.key == "down") {
        launcher.command_palette.update([&](CommandPaletteState& palette) {
            auto& open = palette.open;
            if (key.key == "up") {
                // Stops at the first row instead of wrapping to the last.
                open->selected = open->selected == 0 ? 0 : open->selected - 1;
            } else if (open->selected < SIZE_MAX) {
                // May step one past the end; the clamp that follows brings it back. With 5 rows, 4
                // becomes 5 and then 4 again.
                ++open->selected;
            }
        });
        clamp_selection(launcher);
        launcher.context.redraw();
        return true;
    }
    auto outcome = launcher.command_palette.update([&](CommandPaletteState& palette) { return palette.open->field.handle_key(key, ops); });
    return apply_outcome(launcher, outcome);
}

bool palette_text_input(Launcher& launcher, std::string_view text) {
    if (!launcher.command_palette.read().open) return false;
    auto outcome = launcher.command_palette.update([&](CommandPaletteState& palette) { return palette.open->field.handle_text(text); });
    return apply_outcome(launcher, outcome);
}

namespace {

Element palette_row(PaletteEntry const& row, std::size_t index, bool selected, LauncherHandle const& handle,
                    PaletteHandle const& state) {
    // Copied because the row belongs to a list that lives only while the overlay is built, whereas
    // the click comes later.
    auto chosen = row.action;
    return div().id(ui::ElementId("palette-row", index)).flex_row().items_center().justify_between().gap(16).h(44).px(12)
        .rounded(12).cursor_pointer().bg(selected ? glass_ui::ink(0.1f) : ui::Rgba{})
        .on_hover([state, index](ui::HoverEvent const& hover, ui::EventContext& context) {
            if (!hover.hovered) return;
            auto changed = state.update([&](CommandPaletteState& palette) {
                // Reports no change when the row is highlighted already, so moving the pointer
                // within one row doesn't cause a refresh each time.
                if (!palette.open || palette.open->selected == index) return false;
                palette.open->selected = index;
                return true;
            });
            // Two tests: the outer one is empty when the state is gone, the inner one tells
            // whether the highlight moved.
            if (changed && *changed) context.window().refresh();
        })
        .on_click([handle, chosen](ui::ClickEvent const&, ui::EventContext& context) {
            best_effort(handle.update([&](Launcher& l) { run_palette_action(l, chosen); }));
            context.window().refresh();
        })
        .child(glass_ui::text(row.title, 14, FontWeight::Normal, 1).min_w(0).whitespace_nowrap().overflow_x_hidden())
        .child(glass_ui::text(row.subtitle, 13, FontWeight::Normal, 0.5f).flex_grow_0().flex_shrink_0());
}

Element search_row(Launcher const& launcher, PaletteState const& open, LauncherHandle const& handle, PaletteHandle const& state,
                   ui::Window& window) {
    bool focused = window.focused() == open.focus;
    auto* ops = launcher.context.ops;
    return div().id("palette-search").track_focus(open.focus).flex_row().items_center().gap(12).h(48).px(12)
        .cursor(ui::Cursor::IBeam).font_family("Geist").text_size(15).text_color(glass_ui::ink(1))
        .on_key_down([handle, ops](ui::KeyDownEvent const& key, ui::EventContext& context) {
            // Stands in when the launcher has no window operations, since `palette_key_down` takes
            // a reference and needs an object in either case.
            ui::RecordingWindowOps fallback;
            auto taken = handle.update([&](Launcher& l) { return palette_key_down(l, key, ops ? *ops : fallback); });
            // Left unstopped if the launcher is gone or the key wasn't used, so that other
            // handlers can still act on it.
            if (!taken || !*taken) return;
            context.stop_propagation();
            context.window().refresh();
        })
        .on_text_input([handle](ui::TextInputEvent const& typed, ui::EventContext& context) {
            auto taken = handle.update([&](Launcher& l) { return palette_text_input(l, typed.text); });
            if (!taken || !*taken) return;
            context.stop_propagation();
            context.window().refresh();
        })
        .child(ui::icon("icons/glass/search-01.svg").size(20).flex_shrink_0().text_color(glass_ui::ink(0.55f)))
        .child(line_edit::pointer_selection(
            div().id("palette-field").flex_1().min_w(0).overflow_hidden().child(
                line_edit::field(open.field, launcher.shared.palette, focused, line_edit::SelectAllShown::No, line_edit::Secret::No,
                                 tr("Play, install a mod, open a page"))),
            [state]() -> line_edit::LineEdit* {
                // The state outlives the event the pointer delivers; none once the palette closed.
                auto field = state.update([](CommandPaletteState& palette) -> line_edit::LineEdit* {
                    return palette.open ? &palette.open->field : nullptr;
                });
                // Empty if the state itself is gone, a held null if the palette is closed; both
                // come out as null.
                return field ? *field : nullptr;
            }))
        .child(glass_ui::text(tr("Esc"), 12, FontWeight::Normal, 0.4f));
}

}  // namespace

// To be called only while the palette is open, as `open` is dereferenced unchecked. `window` gives
// the size and the focus for this frame.
Element palette_overlay(CommandPaletteState const& palette, Launcher const& launcher, LauncherHandle const& handle,
                        ui::Window& window) {
    auto const& open = *palette.open;
    auto state = launcher.command_palette.downgrade();
    auto viewport = window.viewport();
    auto rows = palette_entries(launcher, palette_query(open.field.text));
    Element listing;
    if (rows.empty()) {
        // Shows the trimmed text in the user's own letter case, not the lowercased query used for
        // matching.
        listing = glass_ui::text(14, FontWeight::Normal, 0.6f).id("palette-empty").py(16).px(12).child(
            ui::text(i18n::tr_with("Nothing matches “{query}”.", {{"query", trimmed(open.field.text)}})).id("text"));
    } else {
        // The list takes at most half the window's height and scrolls beyond that. At 800 px that
        // is 400, less 4 of padding, which leaves room for nine rows of 44 px.
        listing = div().id("palette-list").flex_col().pt(4).max_h(viewport.height * 0.5f).overflow_y_scroll();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            listing = std::move(listing).child(palette_row(rows[i], i, i == open.selected, handle, state));
        }
    }
    auto close = [handle](ui::MouseDownEvent const&, ui::EventContext& context) {
        best_effort(handle.update([](Launcher& l) { close_palette(l); }));
        context.stop_propagation();
        context.window().refresh();
    };
    // Leaves 32 px of the width free until the limit is reached: a 500 px window gives a panel of
    // 468, a 1000 px window one of 560. The panel stops left presses, so a click inside it doesn't
    // count as one on the area around it.
    auto panel = glass_ui::dialog_panel(20).id("palette").relative().w(std::min(viewport.width - 32, 560.0f)).p(8)
                     .on_mouse_down(ui::MouseButton::Left,
                                    [](ui::MouseDownEvent const&, ui::EventContext& context) { context.stop_propagation(); })
                     .child(search_row(launcher, open, handle, state, window).relative())
                     .child(std::move(listing).relative());
    // Backdrop, fill and panel are stacked in that order. A left press on the fill closes the
    // palette; other buttons don't, but the outer handler still keeps them from the page below.
    return div().id("palette-scrim").absolute().top(0).left(0).size_full().flex_row().justify_center().items_start()
        .pt(viewport.height * 0.14f)
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& context) { context.stop_propagation(); })
        .child(div().absolute().top(0).left(0).size_full().child(scenery::glass::backdrop_layer(0)))
        .child(div().id("palette-scrim-fill").absolute().top(0).left(0).size_full().bg(glass_ui::scrim_colour())
                   .on_mouse_down(ui::MouseButton::Left, close))
        .child(std::move(panel));
}

}  // namespace varneth::command_palette
