// The settings page. Sections:
//   the rows each section holds (both looks), in section order;
//   the glass frame: search box, navigation or hits, the pane;
//   the blocks page: headings and rows.
#include "window/settings_page/frame/settings_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/process.hpp"
#include "base/text.hpp"
#include "services/data_location/data_location.hpp"
#include "services/data_location/paths.hpp"
#include "services/endpoints/endpoints.hpp"
#include "services/http/proxy_choice.hpp"
#include "services/i18n/i18n.hpp"
#include "services/i18n/languages.hpp"
#include "game/self_update/update_check.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/shortcut/menu_entry.hpp"
#include "game/telemetry/upload.hpp"
#include "services/themes/themes.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/root/launcher/status_panels.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/settings_page/accounts/accounts.hpp"
#include "window/settings_page/data_folder/data_folder.hpp"
#include "window/settings_page/search/search.hpp"
#include "window/settings_page/frame/update_rows.hpp"
#include "window/settings_page/agents/agents.hpp"
#include "window/settings_page/looks/looks.hpp"
#include "window/settings_page/privacy/privacy.hpp"
#include "window/settings_page/storage/storage.hpp"
#include "window/kit/line_edit/pointer_selection.hpp"
#include "window/root/move_window/progress_look.hpp"
#include "window/kit/widgets/choice_menu.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/setting_boxes.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/sideways_strip.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page {

using glass_ui::ink;
using ui::div;
using ui::Element;
using ui::FontWeight;
using widgets::ButtonKind;
using namespace std::string_view_literals;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

constexpr float k_wide = 1180;

// A row with an English title, its translated description and a control.
Element row(std::string_view title, std::string description, std::optional<Element> control, palette::Palette const& palette) {
    return widgets::setting_row(tr(title), std::move(description), std::move(control), palette);
}

// A click that changes the settings and saves them through the window; `look`: the
// look is built anew.
template <class Change>
auto saves(FrameWindow const& window, Change change, bool look = false) {
    return [save = window.save_settings, change, look](auto const&) { save(change, look); };
}

// A switch whose click changes the settings and saves them.
template <class Change>
Element setting_toggle(char const* id, bool on, FrameWindow const& window, palette::Palette const& palette, Change change) {
    return widgets::toggle(id, on, palette).on_click(saves(window, change));
}

// A click anywhere on a field's box gives the field the keyboard.
auto focus_on_click(ui::FocusHandle focus) {
    return [focus = std::move(focus)](ui::ClickEvent const&, ui::EventContext& c) {
        c.window().focus(focus);
        c.window().refresh();
    };
}

// ---- General ----

constexpr std::string_view k_language_menu = "language-menu";

// The picker's click: the press that just closed the menu from outside leaves it closed.
void toggle_language_menu(FrameLink const& link, ui::ClickEvent const& click) {
    auto dismissed = link.windows.frame.take_menu_dismiss();
    if (dismissed && dismissed->first == k_language_menu && !click.from_keyboard && dismissed->second == click.down.position) return;
    best_effort(update_part(link.state, &SettingsState::general, [](GeneralState& general) {
        general.language_menu_open = !general.language_menu_open;
    }));
    link.context.redraw();
}

void choose_language(FrameLink const& link, i18n::Language language) {
    auto effective = i18n::follow_system;
    link.windows.frame.save_settings([&](settings::Settings& s) {
        s.language = language;
        effective = settings::effective_language(s);
    }, false);
    // A failed save still switches the language for this run.
    i18n::set_language(effective);
    best_effort(update_part(link.state, &SettingsState::general, [](GeneralState& general) { general.language_menu_open = false; }));
    link.context.redraw();
}

// A press outside the open menu closes it and is remembered, so that the same press
// landing on the picker does not open it again.
void close_language_menu(FrameLink const& link, ui::Point position) {
    auto open = update_part(link.state, &SettingsState::general,
                            [](GeneralState& general) { return std::exchange(general.language_menu_open, false); });
    if (!open || !*open) return;
    link.windows.frame.note_menu_dismiss(std::string(k_language_menu), position);
}

// The language picker and, while open, its menu: "System", then the 87 languages
// under their own names.
Element language_page(GeneralState const& general, shared_state::Shared const& shared, FrameLink const& link) {
    auto const& palette = shared.palette;
    auto chosen = shared.settings.language;
    bool system = chosen == i18n::follow_system;
    auto label = system ? tr("System") : std::string(i18n::language_name(chosen));
    auto picker = div().id("language-picker").flex_row().items_center().gap(10).h(34).px(14).rounded(palette.metrics().control_radius).border(1)
                      .border_color(palette.border_ink().rgba()).bg(palette.control_fill().rgba()).cursor_pointer().tab_index(0)
                      .child(div().font_family("Bricolage Grotesque").text_size(15).font_weight(ui::FontWeight::Medium)
                                 .text_color(palette.ink().rgba()).child(ui::text(label).id("label")))
                      .child(blocks::icon("chevron-down", 16, palette.ink_muted().rgba()))
                      .on_click([link](ui::ClickEvent const& click, ui::EventContext& context) {
                          toggle_language_menu(link, click);
                          context.window().refresh();
                      });
    std::optional<std::string> description;
    if (system) {
        description = i18n::tr_with("System follows your computer's language: {language} here. Text not translated yet shows in English.",
                                    {{"language", std::string(i18n::language_name(i18n::system_language()))}});
    }
    auto control = div().relative().flex_col().items_end().child(glass_ui::focus_ring(std::move(picker), palette));
    if (general.language_menu_open) {
        auto pick = [&](std::string const& id, std::string name, i18n::Language language) {
            bool marked = chosen == language;
            auto choose = [link, language](auto const&) { choose_language(link, language); };
            return widgets::choice_menu_row("language-pick-" + id, std::move(name), marked, palette).on_click(std::move(choose));
        };
        auto list = div().id("language-list").flex_col().max_h(360).overflow_y_scroll().p(4)
                        .child(pick("system", tr("System"), i18n::follow_system));
        for (std::size_t i = 0; i < i18n::language_count; ++i) {
            auto language = static_cast<i18n::Language>(i);
            list = std::move(list).child(pick(std::string(i18n::language_locale_code(language)), std::string(i18n::language_name(language)), language));
        }
        auto menu = widgets::choice_menu(palette).w(palette.metrics().choice_menu_width).child(std::move(list));
        auto close = [state = link.state] {
            best_effort(update_part(state, &SettingsState::general, [](GeneralState& part) { part.language_menu_open = false; }));
        };
        menu = widgets::keyboard_menu(std::move(menu).id(std::string(k_language_menu)), close).on_mouse_down_out(
            [link](ui::MouseDownEvent const& down, ui::EventContext& context) {
                close_language_menu(link, down.position);
                context.window().refresh();
            });
        control = std::move(control).child(ui::overlay(std::move(menu)).absolute().top(38).right(0));
    }
    return widgets::setting_row(tr("Language"), description, std::move(control), palette);
}

// What the window does when a game starts: stay, or go down until the game closes. The
// pick is saved now and read when the next game starts.
Element while_playing_row(shared_state::Shared const& shared, FrameLink const& link) {
    using settings::WhilePlaying;
    auto current = shared.settings.while_playing == WhilePlaying::Stay ? WhilePlaying::Stay : WhilePlaying::Minimize;
    std::vector<widgets::SelectOption<WhilePlaying>> options{{WhilePlaying::Stay, std::string(i18n::tr_key("Stay"))},
                                                            {WhilePlaying::Minimize, std::string(i18n::tr_key("Minimise"))}};
    auto select = widgets::select<WhilePlaying>("while-playing", options, current, shared.palette,
                                                [save = link.windows.frame.save_settings](WhilePlaying const& value, ui::Window& window) {
                                                    save([value](settings::Settings& s) { s.while_playing = value; }, false);
                                                    window.refresh();
                                                });
    auto description = current == WhilePlaying::Stay
                           ? tr("The launcher stays open while you play.")
                           : tr("The launcher goes down when the game starts, and comes back when it closes.");
    return row("While playing", description, std::move(select), shared.palette);
}

// Which build of the game to install: only offered where the game comes in more than
// one architecture; elsewhere the row takes no space.
Element game_architecture_row(shared_state::Shared const& shared, FrameLink const& link) {
    using settings::GameArchitecture;
    if (!settings::manual_game_architecture()) return div();
    std::vector<widgets::SelectOption<GameArchitecture>> options{{GameArchitecture::Auto, std::string(i18n::tr_key("Automatic"))},
                                                                {GameArchitecture::X64, std::string(i18n::tr_key("x64"))},
                                                                {GameArchitecture::Arm64, std::string(i18n::tr_key("ARM64"))}};
    auto select = widgets::select<GameArchitecture>("game-architecture", options, shared.settings.game_architecture,
                                                    shared.palette, [pick = link.windows.frame.select_architecture](GameArchitecture const& value, ui::Window& window) {
                                                        pick(value);
                                                        window.refresh();
                                                    });
    return row("Game architecture",
               tr("Automatic follows this launcher's architecture. On Windows ARM, choose x64 or ARM64. Releases without ARM64 use "
                  "the signed x64 build."),
               std::move(select), shared.palette);
}

Element general_rows(GeneralState const& general, shared_state::Shared const& shared, FrameLink const& link) {
    auto const& palette = shared.palette;
    return div().flex_col()
        .child(language_page(general, shared, link))
        .child(while_playing_row(shared, link))
        .child(row("Show the Varneth logo at startup", tr("Shown for a moment while the version list loads."),
                   setting_toggle("opening", !shared.settings.skip_opening, link.windows.frame, palette,
                                  [](settings::Settings& s) { s.skip_opening = !s.skip_opening; }),
                   palette));
}

// ---- Appearance ----

Element accent_field(LooksState const& looks, shared_state::Shared const& shared, FrameLink const& link, ui::Window& window);

// What the look rows' handlers hold.
looks::LooksHandles looks_handles(FrameLink const& link) { return {link.state, link.context, link.windows.looks}; }

// The look effects, in the order they are shown: title, its flag in the settings and
// what it does.
struct LookEffect {
    // The switch's id word, the same in every language.
    std::string_view word;
    std::string_view title;
    bool settings::Effects::*flag;
    std::string_view description;
};
constexpr std::array<LookEffect, 3> k_look_effects{{
    {"glow"sv, i18n::tr_key("Glow"sv), &settings::Effects::glow, i18n::tr_key("A soft light in the accent under Play, chosen tabs and lifted cards."sv)},
    {"gradients"sv, i18n::tr_key("Gradients"sv), &settings::Effects::gradients,
     i18n::tr_key("Two-tone fills on Play and the chosen tab. Off, they are one flat colour."sv)},
    {"sheen"sv, i18n::tr_key("Shine on hover"sv), &settings::Effects::sheen, i18n::tr_key("A pass of light across Play when the pointer arrives."sv)},
}};

// One switch row per look effect; a switch is named by its effect's settings word.
Element effect_rows(shared_state::Shared const& shared, FrameWindow const& window) {
    auto const& palette = shared.palette;
    auto rows = div().flex_col().gap(4);
    for (auto const& effect : k_look_effects) {
        auto id = "effect-" + std::string(effect.word);
        auto flag = effect.flag;
        // The switch writes the opposite of what it showed, so a press on a frame that is
        // already stale still does what the player saw it offer.
        bool shown = shared.settings.effects.*flag;
        rows = std::move(rows).child(row(effect.title, std::string(tr(effect.description)),
                                         widgets::toggle(id, shown, palette)
                                             .on_click(saves(window, [flag, shown](settings::Settings& s) { s.effects.*flag = !shown; }, true)),
                                         palette));
    }
    return rows;
}

}  // namespace

Element welcome_look_rows(shared_state::Shared const& shared, LooksState const& looks, FrameLink const& link, ui::Window& window) {
    auto& rows_flag = glass_ui::look().settings_rows;
    bool earlier = std::exchange(rows_flag, true);
    auto rows = div().flex_col().gap(4)
                    .child(theme_cards(shared, link.windows.frame, true))
                    .child(looks::accent_picker_row(looks, shared, looks_handles(link), accent_field(looks, shared, link, window)))
                    .child(looks::motion_row(shared, link.windows.looks))
                    .child(effect_rows(shared, link.windows.frame));
    rows_flag = earlier;
    return rows;
}

namespace {

// The whole look as Varneth ships it; the toast says whether that was saved.
void reset_look(FrameLink const& link) {
    // The look effects are the user's choice of their own row and stay.
    bool saved = link.windows.frame.save_settings([](settings::Settings& s) { move_window::reset_look(s); }, true);
    best_effort(update_part(link.state, &SettingsState::looks, [](LooksState& looks) {
        looks.hue_strip_open = false;
        looks.look_notice.reset();
        looks.look_notice_details.reset();
    }));
    glass_toast::show(tr(saved ? "The launcher's look is back to how Varneth ships"
                               : "The launcher's look is reset for now, but it could not be saved"),
                      link.context.now());
    link.context.redraw();
}

Element appearance_rows(LooksState const& looks, shared_state::Shared const& shared, FrameLink const& link, ui::Window& window) {
    auto const& palette = shared.palette;
    auto handles = looks_handles(link);
    return div().flex_col().gap(4)
        .child(theme_cards(shared, link.windows.frame))
        .child(looks::accent_picker_row(looks, shared, handles, accent_field(looks, shared, link, window)))
        .child(looks::look_slider(looks, shared, handles, looks::k_glass_slider))
        .child(looks::look_slider(looks, shared, handles, looks::k_blur_slider))
        .child(row("Performance mode", tr("Smoother on older computers: a simpler sky and blur, and resizing the window stays smooth."),
                   widgets::toggle("performance", shared.settings.performance.value_or(false), palette)
                       .on_click(saves(link.windows.frame,
                                       [](settings::Settings& s) { s.performance = !s.performance.value_or(false); }, true)),
                   palette))
        .child(looks::motion_row(shared, link.windows.looks))
        .child(effect_rows(shared, link.windows.frame))
        .child(looks::home_background_row(looks, shared, handles))
        .child(row("Reset the launcher's look",
                   tr("Theme, accent colour, glass, blur and Home's background go back to how Varneth ships."),
                   glass_ui::soft_button("look-reset", "refresh", tr("Reset to defaults"), 40, palette)
                       .on_click([link](auto const&) { reset_look(link); }),
                   palette));
}

// ---- Game ----

Element game_args_row(GameState const& game, shared_state::Shared const& shared, FrameLink const& link, ui::Window& window);

Element game_rows(GameState const& game, shared_state::Shared const& shared, FrameLink const& link, ui::Window& window) {
    auto const& palette = shared.palette;
    return div().flex_col().child(game_architecture_row(shared, link)).child(game_args_row(game, shared, link, window)).child(row(
        "Update registry mods automatically",
        tr("At start and before you play, content installed from Varneth's registry moves to its newest version for this game. "
           "Never inside a modpack. Code mods and updates that would remove blocks or items wait for you."),
        setting_toggle("mods-auto-update", shared.settings.mods_auto_update.value_or(true), link.windows.frame, palette,
                       // An unset value shows as on: the first click stores off.
                       [](settings::Settings& s) { s.mods_auto_update = !s.mods_auto_update.value_or(true); }),
        palette));
}

// ---- Network ----

void save_proxy(FrameWindow const& window, std::string const& text) {
    auto trimmed = std::string(base::trim_white_space(text));
    auto proxy = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    window.save_settings([&](settings::Settings& s) { s.proxy = proxy; }, false);
    http::set_configured_proxy(proxy);
}

// Escape empties the search; the other fields only give up their focus.
enum class EscapeClears : bool { No, Yes };

// Keys and typed text of a field of the page (`field` finds it in the page's state);
// `edited` runs with the field's text after an edit, once the page's state is given
// back, as it may save the settings, which the page's fields follow.
template <class Field, class Edited>
Element field_events(Element box, FrameLink const& link, Field field, EscapeClears clears, Edited edited) {
    return std::move(box)
        .on_key_down([link, field, clears, edited](ui::KeyDownEvent const& key, ui::EventContext& context) {
            ui::RecordingWindowOps no_window;
            auto& ops = link.context.ops ? *link.context.ops : no_window;
            using line_edit::KeyOutcome;
            auto answer = link.state.update([&](SettingsState& page) {
                auto& edit = field(page);
                auto outcome = edit.handle_key(key, ops);
                bool cleared = outcome == KeyOutcome::Cancel && !edit.text.empty() && clears == EscapeClears::Yes;
                if (cleared) edit.set_text("");
                return std::tuple(outcome, cleared, edit.text);
            });
            if (!answer) return;
            auto [outcome, cleared, text] = *answer;
            if (outcome == KeyOutcome::Ignored) return;
            if (outcome == KeyOutcome::Edited) edited(text);
            if (outcome == KeyOutcome::Cancel) {
                if (cleared) {
                    edited(text);
                } else {
                    link.windows.frame.focus_dialog();
                }
            }
            link.context.redraw();
            // Escape in the empty search goes on to close what holds it, as from any
            // other control of the dialog: the search has the focus when it opens.
            if (outcome == KeyOutcome::Cancel && !cleared && clears == EscapeClears::Yes) return;
            context.stop_propagation();
            context.window().refresh();
        })
        .on_text_input([link, field, edited](ui::TextInputEvent const& typed, ui::EventContext& context) {
            auto answer = link.state.update([&](SettingsState& page) {
                auto& edit = field(page);
                return std::pair(edit.handle_text(typed.text), edit.text);
            });
            if (!answer || answer->first != line_edit::KeyOutcome::Edited) return;
            edited(answer->second);
            context.stop_propagation();
            context.window().refresh();
        });
}


// The field `field` finds in the page's state, for the pointer's selection, which
// edits it in place.
template <class Field>
auto field_pointer(SettingsHandle const& state, Field field) {
    return [state, field]() -> line_edit::LineEdit* {
        auto found = state.update([&](SettingsState& page) { return &field(page); });
        return found ? *found : nullptr;
    };
}

auto proxy_of = [](SettingsState& page) -> line_edit::LineEdit& { return page.network.proxy_field; };
auto game_args_of = [](SettingsState& page) -> line_edit::LineEdit& { return page.game.game_args_field; };
auto accent_of = [](SettingsState& page) -> line_edit::LineEdit& { return page.looks.accent_field; };
auto search_of = [](SettingsState& page) -> line_edit::LineEdit& { return page.pane.settings_search; };

Element proxy_row(NetworkState const& network, shared_state::Shared const& shared, FrameLink const& link, ui::Window& window) {
    auto const& palette = shared.palette;
    bool focused = window.focused() == network.proxy_focus;
    auto [description, error] = proxy_description(network.proxy_field.text, focused);
    auto focus = network.proxy_focus;
    auto box = div().id("proxy").w(300).h(30).px(12).flex_row().items_center().overflow_hidden().border(2).font_family("Geist Mono")
                   .text_size(14).border_color(focused ? palette.accent.rgba() : palette.border.rgba())
                   .bg(focused ? palette.hover.rgba() : palette.well.rgba()).track_focus(focus)
                   .on_click(focus_on_click(network.proxy_focus))
                   .child(line_edit::pointer_selection(
                       div().flex_1().min_w(0).child(line_edit::field(network.proxy_field, palette, focused, line_edit::SelectAllShown::No,
                                                                      line_edit::Secret::No, tr("For example ") + "http://127.0.0.1:8080")),
                       field_pointer(link.state, proxy_of)));
    box = field_events(std::move(box), link, proxy_of, EscapeClears::No,
                       [window = link.windows.frame](std::string const& text) { save_proxy(window, text); });
    if (palette.glass) {
        // The glass form: the field in its settings box under the title, the checker's
        // complaint in the danger colour where the description stands.
        auto line = glass_ui::text(13, FontWeight::Normal, 0.6f).line_height(ui::line_px(19.5f)).max_w(580)
                        .child(ui::text(description).id("proxy-description"));
        if (error) line = std::move(line).text_color(glass_ui::danger_ink());
        return glass_ui::field_row(tr("Proxy"), std::move(line), glass_ui::field_box(std::move(box), focused)).id("proxy-row");
    }
    auto title = widgets::type_text("ui").font_weight(FontWeight::Semibold).text_color(palette.ink().rgba()).child(ui::text(tr("Proxy")));
    auto line = widgets::type_text("caption").text_color(error ? palette.danger.rgba() : palette.ink_muted().rgba())
                    .child(ui::text(description).id("proxy-description"));
    return widgets::setting_card(palette).id("proxy-row").flex_row().items_center().justify_between().gap(16).py(10)
        .child(div().flex_col().gap(2).flex_1().min_w(0).child(std::move(title)).child(std::move(line)))
        .child(std::move(box));
}

// Extra words for the game's command line, stored as typed; the launch splits them.
Element game_args_row(GameState const& game, shared_state::Shared const& shared, FrameLink const& link, ui::Window& window) {
    auto const& palette = shared.palette;
    bool focused = window.focused() == game.game_args_focus;
    auto focus = game.game_args_focus;
    auto box = div().id("game-args").w(300).h(30).px(12).flex_row().items_center().overflow_hidden().border(2)
                   .font_family("Geist Mono").text_size(14).border_color(focused ? palette.accent.rgba() : palette.border.rgba())
                   .bg(focused ? palette.hover.rgba() : palette.well.rgba()).track_focus(focus)
                   .on_click(focus_on_click(game.game_args_focus))
                   .child(line_edit::pointer_selection(
                       div().flex_1().min_w(0).child(line_edit::field(game.game_args_field, palette, focused,
                                                                      line_edit::SelectAllShown::No, line_edit::Secret::No,
                                                                      tr("For example --server-thread"))),
                       field_pointer(link.state, game_args_of)));
    box = field_events(std::move(box), link, game_args_of, EscapeClears::No, [save = link.windows.frame.save_settings](std::string const& text) {
        save([&](settings::Settings& s) { s.game_args = text; }, false);
    });
    auto description = tr("Extra arguments for the game, passed through as-is (quotes group a word with spaces). Applies "
                          "the next time the game starts.");
    if (palette.glass) {
        return glass_ui::field_row(tr("Game arguments"), description, glass_ui::field_box(std::move(box), focused))
            .id("game-args-row");
    }
    return widgets::setting_row(tr("Game arguments"), description, std::move(box), palette).id("game-args-row");
}

// The accent row's hex field: an edit applies the colour at once when it reads as one.
Element accent_field(LooksState const& looks, shared_state::Shared const& shared, FrameLink const& link, ui::Window& window) {
    auto const& palette = shared.palette;
    bool focused = window.focused() == looks.accent_focus;
    auto focus = looks.accent_focus;
    auto box = div().id("accent-hex").w(96).h(36).px(8).flex_row().items_center().overflow_hidden().border(palette.metrics().field_border)
                   .rounded(palette.metrics().control_radius).font_family("Geist Mono").text_size(14)
                   .border_color(focused ? palette.accent.rgba() : palette.border_ink().rgba())
                   .bg(focused ? palette.hover.rgba() : palette.well.rgba()).track_focus(focus)
                   .on_click(focus_on_click(focus))
                   .child(line_edit::pointer_selection(
                       div().flex_1().min_w(0).child(line_edit::field(looks.accent_field, palette, focused, line_edit::SelectAllShown::No,
                                                                      line_edit::Secret::No, "#6b4bff")),
                       field_pointer(link.state, accent_of)));
    return field_events(std::move(box), link, accent_of, EscapeClears::No, [looks_window = link.windows.looks](std::string const& text) {
        // Saved as a swatch saves it, once the page's state is given back; a colour that
        // is the accent in use already is not saved again.
        std::optional<themes::Accent> accent;
        looks_window.try_settings([&](settings::Settings& s) {
            accent = looks::typed_accent(text, s.accent);
            return false;
        });
        if (!accent) return;
        looks_window.save_settings([&](settings::Settings& s) { s.accent = *accent; }, looks::LookFollows::NextFrame);
    });
}

// ---- About ----

std::string version_text(shared_state::Shared const& shared) {
    return i18n::tr_with("Launcher {launcher}, game {game}",
                         {{"launcher", std::string(self_update::launcher_version())},
                          {"game", shared.selected_version ? *shared.selected_version : tr("Nightly")}});
}

// Varneth's logs folder, made first when it is missing (a failure leaves the opener to
// say so), opened with the desktop and confirmed by "Opened {path}".
void open_logs_folder() {
    auto logs = data_location::logs_dir();
    std::error_code ignored;
    std::filesystem::create_directories(logs, ignored);
    glass_toast::show_opened_path(logs);
}

Element logs_row(palette::Palette const& palette) {
    auto logs = data_location::logs_dir();
    auto logs_line = widgets::display_path(logs) + "  \u00B7  " + tr("crash reports beside it");
    auto open = widgets::button("open-logs", "Open", ButtonKind::Secondary, palette).on_click([](ui::ClickEvent const&) {
        open_logs_folder();
    });
    // A path reads best in the monospace face, at the caption's size.
    auto line = div().font_family("Geist Mono").text_size(12).line_height(ui::line_px(palette.metrics().path_line_height))
                    .child(ui::text(std::move(logs_line)).id("logs-line"));
    return widgets::setting_row(tr("Logs"), std::move(line), std::move(open), palette);
}

Element menu_entry_row(shared_state::Shared const& shared, FrameLink const& link) {
    bool entry = settings::makes_desktop_entry(shared.settings);
    return row("Applications menu", tr(entry ? "Varneth and its icon are in your desktop's menu." : "Not in your desktop's menu."),
               widgets::toggle("desktop-entry", entry, shared.palette)
                   .on_click([entry, link](auto const&) { toggle_desktop_entry(entry, link.context, link.windows.frame); }),
               shared.palette);
}

// What the data folder section's handlers hold of the window.
location_page::DataFolderHandles data_folder_handles(FrameReads const& reads, FrameLink const& link) {
    return {link.state, link.context, reads.jobs, reads.data_move_program};
}

Element about_rows(FrameReads const& reads, FrameLink const& link) {
    auto const& palette = reads.shared.palette;
    auto version = version_text(reads.shared);
    return div().flex_col()
        .child(row("Version", version,
                   widgets::button("copy-version", "Copy", ButtonKind::Secondary, palette)
                       .on_click([version, ops = link.context.ops](auto const&) {
                           if (ops) glass_toast::copy_to_clipboard(*ops, {version});
                       }),
                   palette))
        .child(logs_row(palette))
        .child(location_page::render(reads.page.data_folder, reads.shared, data_folder_handles(reads, link), link.windows.data_folder))
        .child(menu_entry_row(reads.shared, link));
}

// The blocks look's About rows: where the data lives, the logs, the menu entry.
Element blocks_about_rows(FrameReads const& reads, FrameLink const& link) {
    return div().flex_col()
        .child(location_page::render(reads.page.data_folder, reads.shared, data_folder_handles(reads, link), link.windows.data_folder))
        .child(logs_row(reads.shared.palette))
        .child(menu_entry_row(reads.shared, link));
}

// The data-collection section, its ping switch the window's own.
Element privacy_section(FrameReads const& reads, FrameLink const& link) {
    privacy::PrivacyHandles handles{link.state, link.context, reads.nav.page_requests};
    return privacy::data_collection_section(reads.page.privacy, reads.shared, reads.first_run.data_collection, handles, link.windows.privacy,
                                            launcher::ping_switch(reads.shared, "data-ping", link.windows.flip_ping));
}

// The rows of each section, in section order; `window` for the focused fields.
Element section_rows(std::uint8_t section, FrameReads const& reads, FrameLink const& link, ui::Window& window) {
    auto const& shared = reads.shared;
    auto const& page = reads.page;
    switch (section) {
        case 0: return general_rows(page.general, shared, link);
        case 1: return appearance_rows(page.looks, shared, link, window);
        case 2: {
            auto const& heads = reads.profile_heads;
            return shared.palette.glass
                       ? accounts::glass_accounts_section(shared, reads.account_work, heads, link.context, link.windows.accounts)
                       : accounts::blocks_account_rows(shared, reads.account_work, heads, link.context, link.windows.accounts);
        }
        case 3: return update_rows(reads, link);
        case 4: return game_rows(page.game, shared, link, window);
        case 5: return proxy_row(page.network, shared, link, window);
        case 6: return glass_storage::render(page.storage, shared, reads.playing, reads.nav, link.state, link.context, link.windows.storage);
        case 7: return privacy_section(reads, link);
        case 8: return agents::ai_rows(page.agents, shared, link.state, link.context);
        default: return about_rows(reads, link);
    }
}

// ---- Glass frame ----

Element glass_section_panel(std::uint8_t section, Element rows) {
    auto const& entry = settings_sections()[section];
    auto accent = glass_ui::look().look_accent;
    return scenery::glass::panel(20).id(ui::ElementId("settings-section", section)).flex_col().gap(2).p(6)
        .child(div().relative().flex_row().items_center().gap(10).pt(12).pr(14).pb(4).pl(14)
                   .child(ui::icon("icons/glass/" + std::string(entry.icon) + ".svg").size(18).text_color(ui::Rgba::hex(accent.accent, 1)))
                   .child(glass_ui::text(17, FontWeight::Semibold, 1).font_family("Bricolage Grotesque Display")
                              .child(ui::text(tr(entry.title)).id("title"))))
        .child(div().relative().flex_col().px(14).pb(8).child(std::move(rows)));
}

// The panel's top comes to the pane's top, as far as the pane can scroll (the next
// layout clamps the offset).
void scroll_settings_to(FrameLink const& link, std::size_t position) {
    best_effort(update_part(link.state, &SettingsState::pane, [&](PaneState& pane) {
        auto& scroll = pane.settings_scroll;
        auto const& children = scroll.child_bounds();
        if (position < children.size()) {
            float content_top = children[position].origin.y - scroll.bounds().origin.y - scroll.offset().y;
            scroll.set_offset({scroll.offset().x, -content_top});
        } else {
            scroll.scroll_to_item(position);
        }
    }));
    link.context.redraw();
}

// A setting asked for by name (a search hit, the command palette) comes into view once
// the pane has been laid out holding it: its panel's top comes to the pane's top when
// the setting's row shows with it, else the row itself comes near the top. `window`
// holds the last frame, where the panel and the row's title are found; a pane not laid
// out yet (the dialog opening) is waited for a few frames.
std::optional<std::string_view> reveal_asked_setting(PaneState& pane, launcher::PageContext const& context,
                                                     ui::Window const& window) {
    if (!pane.settings_reveal) return std::nullopt;
    auto& reveal = *pane.settings_reveal;
    auto panel = window.find(ui::ElementId("settings-section", reveal.section).to_string());
    if (!panel || !window.find("settings-pane")) {
        if (++reveal.frames > 4) pane.settings_reveal.reset();
        context.redraw();
        return std::nullopt;
    }
    auto label = reveal.label;
    auto caret = reveal.caret;
    pane.settings_reveal.reset();
    auto& scroll = pane.settings_scroll;
    float content_top = scroll.bounds().origin.y + scroll.offset().y;  // in the window
    auto const& b = panel->bounds;
    float panel_top = b.origin.y - content_top;
    std::optional<float> row_top;
    // The row's own title, inside the panel: the search's hit beside the pane shows the
    // same words at the same height.
    for (auto const& title : window.find_texts(tr(label))) {
        if (!b.contains(title.bounds.origin)) continue;
        row_top = title.bounds.origin.y - content_top;
        break;
    }
    float target = panel_top;
    if (row_top && *row_top + 48 - panel_top > scroll.visible_size().height) target = *row_top - 24;
    scroll.set_offset({scroll.offset().x, -target});
    context.redraw();
    if (caret == RevealCaret::ToField) return label;
    return std::nullopt;
}

// The search box's clear button: an empty query shows every section from the top.
void clear_settings_search(FrameLink const& link) {
    best_effort(update_part(link.state, &SettingsState::pane, [](PaneState& pane) {
        pane.settings_search.set_text("");
        pane.settings_scroll.set_offset({0, 0});
    }));
    link.context.redraw();
}

Element search_box(PaneState const& pane, shared_state::Shared const& shared, FrameLink const& link, bool focused,
                   std::string const& query) {
    auto accent = ui::Rgba::hex(glass_ui::look().look_accent.accent, 1);
    auto focus = pane.settings_search_focus;
    auto box = div().id("settings-search").relative().flex_row().w_full().h(40).items_center().gap(10).pl(12).pr(6).rounded(12).border(1)
                   .bg(ink(focused ? 0.11f : 0.06f)).border_color(focused ? ui::Rgba::hex(glass_ui::look().look_accent.accent, 0.7f) : ink(0.1f))
                   .track_focus(focus)
                   .on_click(focus_on_click(pane.settings_search_focus))
                   .child(glass_ui::hover_back(-1, 12, 0.03f))
                   .child(ui::icon("icons/glass/search-01.svg").size(16).text_color(focused ? accent : ink(0.55f)))
                   .child(line_edit::pointer_selection(
                       div().id("settings-search-field").flex_1().min_w(0).overflow_hidden().font_family("Geist").text_size(14).child(
                           line_edit::field(pane.settings_search, shared.palette, focused, line_edit::SelectAllShown::No,
                                            line_edit::Secret::No, tr("Search settings"))),
                       field_pointer(link.state, search_of)));
    if (!query.empty()) {
        box = std::move(box).child(glass_ui::icon_button("settings-search-clear", "cancel-01", false, shared.palette, 26, 14, 8)
                                       .on_click([link](auto const&) { clear_settings_search(link); }));
    }
    return field_events(std::move(box), link, search_of, EscapeClears::Yes, [state = link.state](std::string const&) {
        best_effort(update_part(state, &SettingsState::pane, [](PaneState& pane) { pane.settings_scroll.set_offset({0, 0}); }));
    });
}

// One navigation entry per section, in page order: "settings-nav-{i}", its icon and
// translated title; a click brings the section into view.
std::vector<Element> settings_nav_entries(std::uint8_t current, bool wide, FrameLink const& link) {
    std::vector<Element> entries;
    for (std::uint8_t i = 0; i < k_section_count; ++i) {
        auto const& entry = settings_sections()[i];
        entries.push_back(glass_ui::settings_section("settings-nav-" + std::to_string(i), entry.icon, tr(entry.title), std::nullopt,
                                           i == current, wide)
                              .on_click([link, i](auto const&) { scroll_settings_to(link, i); }));
    }
    return entries;
}

// One entry per search hit, "settings-hit-{n}": a matched setting's name over its
// section's title, or the section's title alone; a click brings the hit's panel, at its
// place among the shown ones, into view.
std::vector<Element> settings_hit_rows(std::vector<SearchHit> const& hits, std::vector<std::uint8_t> const& shown, bool wide,
                                       FrameLink const& link) {
    std::vector<Element> entries;
    for (std::size_t n = 0; n < hits.size(); ++n) {
        auto const& hit = hits[n];
        auto const& entry = settings_sections()[hit.section];
        auto position = static_cast<std::size_t>(std::find(shown.begin(), shown.end(), hit.section) - shown.begin());
        auto title = hit.label ? tr(*hit.label) : tr(entry.title);
        auto second = hit.label ? std::optional<std::string>(tr(entry.title)) : std::nullopt;
        auto bring = [link, position, hit](ui::ClickEvent const&, ui::EventContext& context) {
            if (!hit.label) {
                scroll_settings_to(link, position);
            } else {
                best_effort(update_part(link.state, &SettingsState::pane,
                            [&](PaneState& pane) { pane.settings_reveal = SettingsReveal{hit.section, *hit.label}; }));
                link.context.redraw();
            }
            context.window().refresh();
        };
        entries.push_back(glass_ui::settings_section("settings-hit-" + std::to_string(n), entry.icon, title, second, false, wide)
                              .on_click(std::move(bring)));
    }
    return entries;
}

// The panels of the sections in `shown`, in that order. The glass panels hold glass
// rows: the shared setting rows take their glass form while they are built.
std::vector<Element> glass_settings_body(FrameReads const& reads, FrameLink const& link, ui::Window& window,
                                         std::vector<std::uint8_t> const& shown) {
    auto& rows_flag = glass_ui::look().settings_rows;
    bool earlier = std::exchange(rows_flag, true);
    std::vector<Element> panels;
    for (auto section : shown) panels.push_back(glass_section_panel(section, section_rows(section, reads, link, window)));
    rows_flag = earlier;
    return panels;
}

Element glass_frame(FrameReads const& reads, FrameLink const& link, ui::Window& window) {
    auto const& pane_state = reads.page.pane;
    bool wide = reads.shared.viewport_width >= k_wide;
    bool focused = window.focused() == pane_state.settings_search_focus;
    auto query = std::string(base::trim_white_space(pane_state.settings_search.text));
    std::vector<std::uint8_t> shown;
    std::vector<Element> entries;
    bool search = !query.empty();
    if (!search) {
        for (std::uint8_t i = 0; i < k_section_count; ++i) shown.push_back(i);
        entries = settings_nav_entries(pane_state.settings_active_section, wide, link);
    } else {
        auto hits = settings_search(query);
        shown = matching_sections(hits);
        entries = settings_hit_rows(hits, shown, wide, link);
    }
    auto pane = div().id("settings-pane").flex_col().gap(16).pb(8).flex_1().min_w(0).min_h(0).rounded(20).overflow_y_scroll()
                    .track_scroll(pane_state.settings_scroll);
    if (shown.empty()) {
        pane = std::move(pane).child(
            scenery::glass::panel(20).id("settings-empty").flex_col().items_center().gap(10).pt(48).pb(48).px(6)
                .child(ui::icon("icons/glass/search-01.svg").size(28).text_color(ink(0.45f)))
                .child(glass_ui::text(i18n::tr_with("Nothing in Settings matches \u201C{query}\u201D", {{"query", query}}), 15,
                                      FontWeight::Medium, 1))
                .child(glass_ui::text(tr("Try another word, or clear the search."), 13, FontWeight::Normal, 0.55f)));
    }
    for (auto& panel : glass_settings_body(reads, link, window, shown)) pane = std::move(pane).child(std::move(panel));

    auto box = search_box(pane_state, reads.shared, link, focused, query);
    Element navigation;
    // The search box spans the dialog above the navigation and the pane: the longer
    // placeholders of other languages fit on its one line.
    auto search_line = div().relative().flex_shrink_0().w_full().mb(12);
    if (wide) {
        search_line = std::move(search_line).child(std::move(box));
        navigation = scenery::glass::panel(20).flex_col().flex_shrink_0().w(220).gap(4).p(6);
        if (search && shown.empty()) {
            navigation = std::move(navigation).child(div().relative().py(8).px(12).child(
                glass_ui::text(14, FontWeight::Normal, 0.55f).text_size(13).child(ui::text(tr("No setting has that name.")).id("settings-no-match"))));
        }
        for (auto& entry : entries) navigation = std::move(navigation).child(div().relative().flex_col().child(std::move(entry)));
    } else {
        // The sections keep their whole titles in one row that scrolls sideways.
        auto row = div().id("settings-nav-strip").flex_row().gap(4).p(6);
        for (auto& entry : entries) row = std::move(row).child(std::move(entry));
        auto strip = scenery::glass::panel(20).w_full().child(
            widgets::sideways_strip("settings-nav", std::move(row), pane_state.settings_index_scroll, reads.shared.palette,
                                    search ? std::nullopt : std::optional<std::size_t>(pane_state.settings_active_section))
                .w_full());
        navigation = div().flex_col().w_full().gap(8).child(std::move(box)).child(std::move(strip));
    }
    auto main = div().flex_1().min_h(0).gap(12).child(std::move(navigation)).child(std::move(pane));
    main = wide ? std::move(main).flex_row() : std::move(main).flex_col();
    auto page = div().id("settings-page").flex_col().size_full()
        .child(div().flex_row().h(64).flex_shrink_0().items_center().pr(48).child(
            glass_ui::text(22, FontWeight::Semibold, 1).font_family("Bricolage Grotesque Display").child(ui::text(tr("Settings")))));
    if (wide) page = std::move(page).child(std::move(search_line));
    return std::move(page).child(std::move(main));
}

// ---- Blocks page ----

// The blocks look's accent row: seven square swatches, each in the accent colour its
// choice gives the dark look (the light one when the environment asks for it), beside
// the hue strip.
// The swatches' colours, worked out once for each appearance (a palette each): they
// depend on nothing the user changes while the page shows.
palette::Colour swatch_colour(themes::Accent const& accent, std::size_t index) {
    static std::array<std::vector<palette::Colour>, 2> s_colours;
    bool light = settings::appearance_from_environment(settings::Appearance::Dark) == settings::Appearance::Light;
    auto& colours = s_colours[light ? 1 : 0];
    while (colours.size() <= index) colours.push_back({});
    if (colours[index] == palette::Colour{}) {
        settings::Settings look;
        look.accent = accent;
        colours[index] = palette::build_palette(look, palette::WindowAppearance::Unknown).accent;
    }
    return colours[index];
}

Element blocks_accent_row(LooksState const& looks, shared_state::Shared const& shared, looks::LooksHandles const& handles) {
    auto const& palette = shared.palette;
    auto const& current = shared.settings.accent;
    auto swatches = div().id("accent-swatches").flex_row().items_center().gap(6);
    std::size_t index = 0;
    for (auto name : themes::accent_preset_names()) {
        auto preset = themes::accent_color_from_name(name);
        if (!preset) continue;
        auto colour = swatch_colour(*preset, index++);
        // A typed colour is no swatch's; the violet one is the accent with neither.
        bool selected = !current.rgb && current.hue == preset->hue;
        auto swatch = div().id("accent-" + themes::accent_setting_text(*preset)).size(26).border(2)
                          .border_color(selected ? palette.ink().rgba() : palette.border_ink().rgba()).bg(colour.rgba())
                          .flex_row().items_center().justify_center().cursor_pointer()
                          .on_click([window = handles.window, accent = *preset](ui::ClickEvent const&) {
                              looks::set_accent(window, accent, looks::LookFollows::Now);
                          });
        if (selected) swatch = std::move(swatch).child(div().id("accent-chosen").size(8).bg(palette.ink().rgba()));
        swatches = std::move(swatches).child(std::move(swatch));
    }
    auto control = div().flex_row().items_center().gap(12).child(std::move(swatches)).child(looks::hue_strip(looks, shared, handles, 160, 26));
    return widgets::setting_row(tr("Accent colour"), tr("Varneth's violet by default. Every colour keeps text as easy to read."),
                                std::move(control), palette);
}

Element blocks_page(FrameReads const& reads, FrameLink const& link, ui::Window& window) {
    auto const& shared = reads.shared;
    auto const& page = reads.page;
    auto const& palette = shared.palette;
    struct Heading {
        char const* title;
        char const* icon;
        Element rows;
    };
    Heading headings[] = {
        {i18n::tr_key("Account"), "user", section_rows(2, reads, link, window)},
        {i18n::tr_key("Updates"), "reload", update_rows(reads, link)},
        {i18n::tr_key("Launcher"), "monitor",
         div().flex_col()
             .child(theme_cards(shared, link.windows.frame))
             .child(blocks_accent_row(page.looks, shared, looks_handles(link)))
             .child(looks::home_background_row(page.looks, shared, looks_handles(link)))
             // Motion has no other place in this look: without the row a blocks player could only set it from the terminal.
             .child(looks::motion_row(shared, link.windows.looks))
             .child(general_rows(page.general, shared, link))},
        {i18n::tr_key("Network"), "globe", proxy_row(page.network, shared, link, window)},
        {i18n::tr_key("Game"), "gamepad",
         div().flex_col().child(game_architecture_row(shared, link)).child(game_args_row(page.game, shared, link, window))},
        {i18n::tr_key("AI"), "terminal", agents::no_ai_row(page.agents, shared, link.state, link.context)},
        {i18n::tr_key("About"), "info-box", blocks_about_rows(reads, link)},
    };
    // The page shown in place of another gives its first control the focus, so keys
    // reach it at once (opened from "Manage accounts" by keyboard too).
    auto column = div().id("settings-page").flex_col().w_full().focus_on_arrival();
    bool first = true;
    std::uint8_t index = 0;
    for (auto& heading : headings) {
        column = std::move(column).child(
            div().mt(first ? 0 : 20).mb(12).child(widgets::section_heading(heading.title, heading.icon, palette)));
        first = false;
        column = std::move(column).child(div().id(ui::ElementId("settings-heading", index++)).flex_col().child(std::move(heading.rows)));
    }
    auto out = div().flex_col().gap(32).w_full()
                   .child(widgets::page_header(i18n::tr_key("Settings"), i18n::tr_key("Accounts, updates, and the launcher itself."), palette))
                   .child(std::move(column))
                   .child(div().id("settings-data").flex_col().gap(16)
                              .child(widgets::type_text("heading").text_color(palette.ink().rgba())
                                         .child(ui::text(tr("Data collection")).id("data-heading")))
                              .child(privacy_section(reads, link)));
    if (auto agents = agents::agents_section(page.agents, shared, link.state, link.context)) out = std::move(out).child(std::move(*agents));
    return out;
}

}  // namespace

std::uint8_t settings_active_section(ui::ScrollHandle const& scroll, std::size_t panels) {
    auto const& children = scroll.child_bounds();
    auto visible = scroll.bounds();
    float max = scroll.max_offset().y;
    // The panels were placed at the last layout's offset; a click or the wheel since then
    // moved the offset, and a section asked for is brought up by the coming layout. The
    // mark follows where the pane stands now, not where it stood.
    auto content_top = [&](std::size_t i) { return children[i].origin.y - visible.origin.y - scroll.placed_offset().y; };
    float offset = scroll.offset().y;
    if (auto item = scroll.pending_item(); item && *item < children.size()) offset = -content_top(*item);
    offset = std::clamp(offset, -max, 0.0f);
    float scrolled = -offset;
    float h = visible.size.height;
    float probe = 0.3f * h;
    float room = h - probe;
    float e = max > 0 ? std::min(room, max) : room;
    if (e > 0 && max > 0) probe += room * std::clamp((scrolled - (max - e)) / e, 0.0f, 1.0f);
    std::uint8_t active = 0;
    for (std::size_t i = 0; i < std::min(panels, children.size()); ++i) {
        if (content_top(i) - scrolled <= probe + 0.5f) active = static_cast<std::uint8_t>(i);
    }
    return active;
}

std::string prune_description(settings::Settings const& settings) {
    return i18n::tr_with("Keeps the {count} newest, the one in use and the ones your instances use. Deleted versions install again "
                         "from the Versions page.",
                         {{"count", std::to_string(settings::kept_versions(settings))}});
}

std::pair<std::string, bool> proxy_description(std::string const& text, bool focused) {
    if (!focused) {
        // The settings check's own sentence, the one the settings command says: it names
        // the address with any user name and password masked.
        if (auto checked = settings::check_proxy_setting(text); !checked) return {checked.error(), true};
    }
    return {tr("Downloads, sign-ins and updates go through this proxy (http://host:port, socks5://host:port). Empty means none: "
               "HTTPS_PROXY is used instead when the launcher was started with one."),
            false};
}

void toggle_desktop_entry(bool was_on, launcher::PageContext const& context, FrameWindow const& window) {
    Result<void> done = was_on ? shortcut::remove_menu_entry()
                               : [] () -> Result<void> {
                                     TRY(shortcut::install_menu_entry(base::launcher_exe_path()));
                                     return {};
                                 }();
    if (!done) {
        // The switch stays where the menu is: on when the entry could not go, off when
        // it could not be written.
        // A toast is one short line: the menu's own words go to standard error.
        std::fprintf(stderr, "%s\n", done.error().c_str());
        glass_toast::show(tr(was_on ? "Couldn't remove Varneth from the app menu." : "Couldn't add Varneth to the app menu."),
                          context.now());
        context.redraw();
        return;
    }
    window.save_settings([was_on](settings::Settings& s) { s.desktop_entry = !was_on; }, false);
}

bool choose_theme(settings::Settings& s, std::optional<std::string> const& theme) {
    // The theme in use again changes nothing: its accent is neither stored nor reset.
    if (themes::theme_key(s.theme) == themes::theme_key(theme)) return false;
    // The accent in use is remembered under the theme being left.
    s.theme_accents[std::string(themes::theme_key(s.theme))] = s.accent;
    s.theme = theme;
    s.accent = themes::theme_accent(theme ? std::optional<std::string_view>(*theme) : std::nullopt, s.theme_accents);
    return true;
}

Element theme_cards(shared_state::Shared const& shared, FrameWindow const& window, bool opens_at_chosen) {
    auto const& palette = shared.palette;
    auto cards = div().id("theme-cards").flex_row().flex_wrap().gap(8);
    // Per channel, `t` of `a` over `b`.
    auto blend = [](std::uint32_t a, std::uint32_t b, float t) {
        std::uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            float ca = float((a >> shift) & 0xFFu), cb = float((b >> shift) & 0xFFu);
            out |= std::uint32_t(std::lround(ca * t + cb * (1 - t))) << shift;
        }
        return out;
    };
    auto card = [&](std::optional<std::string> id, std::string_view name, std::string_view description,
                    scenery::ThemeBase const& preset, bool blocks_look) {
        // A stored name that is no theme's means the default theme.
        bool chosen = themes::theme_key(shared.settings.theme) == themes::theme_key(id);
        // The card's own accent: the one its theme starts with, and the ink it takes.
        auto accent = palette::accent_rgb(
            themes::theme_accent(id ? std::optional<std::string_view>(*id) : std::nullopt, shared.settings.theme_accents));
        auto on_accent = scenery::accent_set_from(accent, 0, 0).on_accent;
        // The preview in the theme's own colours: its background, its panel mixed in at
        // the theme's panel factor, its edge and its strong ink.
        auto back = preset.base;
        auto edge = preset.tint;
        // Corners are the look's: round over glass, square like every blocks panel.
        float round = palette.metrics().corner_scale;
        auto preview = div().id("preview").flex_col().gap(8).h(92).py(10).px(10).rounded(10 * round).bg(ui::Rgba::hex(back, 1))
                           .border(1).border_color(ui::Rgba::hex(blend(edge, back, 0.3f), 1))
                           .child(div().text_size(13).text_color(ui::Rgba::hex(preset.text, 1)).child(ui::text(tr("Aa Text"))))
                           .child(div().id("bar").w_full().h(14).rounded(4 * round).bg(ui::Rgba::hex(blend(preset.glass_base, back, preset.glass_mix), 1))
                                      .border(1).border_color(ui::Rgba::hex(blend(edge, back, 0.4f), 1)))
                           .child(div().id("play").w(64).h(22).rounded(6 * round).flex_row().items_center().justify_center().bg(ui::Rgba::hex(accent, 1))
                                      .text_size(12).text_color(ui::Rgba::hex(on_accent, 1)).child(ui::text(tr("Play"))));
        auto name_line = div().flex_row().items_center().gap(4).child(
            div().text_size(13).font_weight(FontWeight::Semibold).text_color(palette.ink().rgba()).child(ui::text(tr(name)).id("name")));
        if (chosen) {
            name_line = std::move(name_line).child(ui::icon("icons/glass/tick-02.svg").id("chosen").size(14).text_color(palette.accent.rgba()));
        }
        // 136 px wide, so the cards stand in columns in every language: a longer name wraps
        // at its spaces as the description does, and only a word longer than the card
        // (one long word in some languages) widens it.
        auto key = "theme-" + id.value_or(std::string(themes::default_theme_key));
        auto out = widgets::pick_card(palette, chosen).id(key).flex_col().gap(6).basis(ui::px(136)).flex_grow_0().py(4).rounded(14 * round)
                       .border(2).cursor_pointer()
                       .child(std::move(preview))
                       .child(std::move(name_line))
                       .child(div().max_w(palette.metrics().theme_card_text_width).text_size(11).text_color(palette.ink_muted().rgba()).child(ui::text(tr(description)).id("description")))
                       .on_click([choose = window.choose_theme, id](auto const&) { choose(id); });
        // The blocks theme moves every panel, not only the colours: its card says so
        // before the click. Under the blocks look every other card would say it, so the
        // cards' note says it once instead.
        if (blocks_look && palette.glass) {
            out = std::move(out).child(div().max_w(palette.metrics().theme_card_text_width).text_size(11).font_weight(FontWeight::Medium)
                                           .text_color(palette.ink_soft().rgba())
                                           .child(ui::text(tr("Changes the whole layout, not only the colours.")).id("layout")));
        }
        // The welcome card opens on the theme in use: Enter keeps it.
        if (chosen && opens_at_chosen) out = std::move(out).focus_first();
        return std::move(out).border_color(chosen ? palette.accent.rgba() : ui::Rgba{});
    };
    cards = std::move(cards).child(card(std::nullopt, "Varneth", "The pixel sunset", palette::dark_preset(), false));
    for (auto const& theme : palette::themes()) {
        cards = std::move(cards).child(card(std::string(theme.id), theme.name, theme.description,
                                            theme.preset ? *theme.preset : palette::dark_preset(), theme.look == palette::Look::Blocks));
    }
    auto content = div().flex_col().gap(8).child(std::move(cards)).child(
        widgets::type_text("caption").text_color(palette.ink_muted().rgba()).child(ui::text(tr("Each theme remembers the accent you pick under it."))));
    if (!palette.glass) {
        content = std::move(content).child(widgets::type_text("caption").font_weight(FontWeight::Medium).text_color(palette.ink_soft().rgba())
                                               .child(ui::text(tr("The other themes change the whole layout, not only the colours.")).id("theme-layout-note")));
    }
    return widgets::titled_setting(tr("Theme"), std::move(content), palette).id("theme-row");
}

std::optional<std::string_view> prepare_pane(PaneState& pane, bool glass, ui::Window const& window,
                                             launcher::PageContext const& context) {
    // The blocks page is one column under the window's own scroll, with no pane to
    // bring a setting into: an ask meant for the glass pane goes.
    if (!glass) {
        pane.settings_reveal.reset();
        return std::nullopt;
    }
    auto shown = reveal_asked_setting(pane, context, window);
    auto query = std::string(base::trim_white_space(pane.settings_search.text));
    if (query != pane.revealed_query) {
        pane.revealed_query = query;
        auto hits = settings_search(query);
        // The first hit comes into view rather than the pane's top, which in a long section
        // can leave the setting the player is typing for out of sight. Asked for the next
        // frame, whose layout holds the narrowed pane: this one's still shows the sections
        // as they were before the key.
        if (!hits.empty()) {
            auto const& first = hits.front();
            pane.settings_reveal = SettingsReveal{first.section, first.label.value_or(settings_sections()[first.section].title)};
            context.redraw();
        }
    }
    if (!query.empty()) return shown;
    pane.settings_active_section = settings_active_section(pane.settings_scroll, k_section_count);
    // Opened on a section before its panel was ever placed: the coming layout brings
    // the panel up, and the frame after it marks its entry.
    auto const& scroll = pane.settings_scroll;
    if (auto item = scroll.pending_item(); item && *item >= scroll.child_bounds().size()) context.redraw();
    return shown;
}

std::optional<ui::FocusHandle> setting_field(SettingsState const& page, std::string_view label) {
    if (label == "Proxy") return page.network.proxy_focus;
    if (label == "Arguments") return page.game.game_args_focus;
    return std::nullopt;
}

Element settings_page(FrameReads const& reads, FrameLink const& link, ui::Window& window) {
    auto page = reads.shared.palette.glass ? glass_frame(reads, link, window) : blocks_page(reads, link, window);
    // A slider's press may end anywhere on the page: the value it left is saved then.
    return std::move(page).on_mouse_up(ui::MouseButton::Left, [handles = looks_handles(link)](ui::MouseUpEvent const&) {
        looks::look_slider_release(handles);
        looks::hue_strip_release(handles);
    });
}

}  // namespace varneth::settings_page
